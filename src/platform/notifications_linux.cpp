/*
 * Shows desktop notifications on Linux by calling Notify on the freedesktop notification service
 * over the session bus, without blocking. Each call passes the id of the message shown last, so
 * the new message replaces it. While a call waits for its reply, notify keeps only the newest
 * notification, and the reply handler then sends it. A failed call resets the id and emits failed
 * with that notification. ImageData carries an image as the spec's image-data hint, which
 * operator<< marshals as a D-Bus structure.
 */
#include "platform/notifications.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <optional>
#include <utility>

namespace kesto::notifications {

// The "image-data" hint: raw pixels as (iiibiiay).
struct ImageData
{
    QImage image;
};

} // namespace kesto::notifications

// Lets ImageData be stored in a QVariant, which the hints map needs.
Q_DECLARE_METATYPE(kesto::notifications::ImageData)

namespace kesto {
namespace {

using notifications::ImageData;

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

namespace notifications {

QDBusArgument& operator<<(QDBusArgument& argument, const ImageData& data)
{
    // Converting to RGBA8888 makes the bytes match the declared 8 bits per sample, 4 channels and
    // alpha. The rowstride comes from bytesPerLine because rows may be padded.
    const QImage pixels = data.image.convertToFormat(QImage::Format_RGBA8888);
    argument.beginStructure();
    // The fields follow the spec's order: width, height, rowstride, has alpha, bits per sample,
    // channels, data.
    argument << pixels.width() << pixels.height() << static_cast<int>(pixels.bytesPerLine()) << true
             << 8 << 4
             << QByteArray(reinterpret_cast<const char*>(pixels.constBits()),
                           static_cast<qsizetype>(pixels.sizeInBytes()));
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ImageData&)
{
    return argument;
}

} // namespace notifications

namespace {

// org.freedesktop.Notifications on the session bus.
class FreedesktopNotifications : public DesktopNotifications
{
public:
    // Registration has to happen before any send puts ImageData into a hints map, or the call
    // could not be marshalled.
    FreedesktopNotifications() { qDBusRegisterMetaType<ImageData>(); }

    // Both bus queries wait for their replies, so this call blocks briefly.
    bool available() override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || !bus.interface())
            return false;
        // A service the bus starts on demand counts as there.
        return bus.interface()->isServiceRegistered(kService).value() ||
               bus.interface()->activatableServiceNames().value().contains(kService);
    }

    void notify(const Notification& notification) override
    {
        // Until the service tells the id of the message shown, a new one
        // could not take its place: it waits, and only the latest waits.
        if (waitingForId_) {
            next_ = notification;
            return;
        }
        send(notification);
    }

private:
    void send(const Notification& notification)
    {
        // The Notify arguments follow the spec's order: app name, replaces id, icon, summary,
        // body, actions (none here), hints, timeout. A shownId_ of 0 asks for a new message.
        QDBusMessage call =
            QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
        QVariantMap hints;
        hints.insert(QStringLiteral("desktop-entry"), notification.desktopEntry);
        if (!notification.image.isNull())
            hints.insert(QStringLiteral("image-data"),
                         QVariant::fromValue(ImageData{notification.image}));
        call << notification.appName << shownId_ << notification.iconName << notification.summary
             << notification.body << QStringList() << hints << notification.timeoutMs;

        waitingForId_ = true;
        auto* watcher =
            new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
        // The lambda captures notification by copy, so failed can still report it after send has
        // returned.
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, notification] {
            const QDBusPendingReply<uint> reply = *watcher;
            watcher->deleteLater();
            waitingForId_ = false;
            if (reply.isError()) {
                // With no id known, the next message is shown as a new one rather than replacing
                // anything.
                shownId_ = 0;
                emit failed(notification);
            } else {
                shownId_ = reply.value();
            }
            if (next_) {
                // next_ is emptied before send, so a notify during the next call can fill it
                // again.
                const Notification next = *std::exchange(next_, std::nullopt);
                send(next);
            }
        });
    }

    // The message shown last, which the next one replaces.
    uint shownId_ = 0;
    // True from send until the reply arrives; meanwhile notify stores into next_.
    bool waitingForId_ = false;
    std::optional<Notification> next_;
};

} // namespace

std::unique_ptr<DesktopNotifications> makeDesktopNotifications()
{
    return std::make_unique<FreedesktopNotifications>();
}

} // namespace kesto
