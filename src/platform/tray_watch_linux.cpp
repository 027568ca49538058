#include "platform/tray_watch.h"

#include <QAbstractNativeEventFilter>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include <xcb/xcb.h>

namespace kesto {
namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// An XEmbed tray: the owner of the selection _NET_SYSTEM_TRAY_S<screen>,
// which announces itself with a MANAGER message to the root window. The
// toolkit already asks the X server for the root window's structure
// events, which carry that message, so listening costs nothing.
class X11TrayWatch : public QAbstractNativeEventFilter
{
public:
    X11TrayWatch(xcb_connection_t* connection, std::function<void()> appeared)
        : connection_(connection), appeared_(std::move(appeared))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~X11TrayWatch() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    X11TrayWatch(const X11TrayWatch&) = delete;
    X11TrayWatch& operator=(const X11TrayWatch&) = delete;

    // The first time, the X server is asked who owns the selections; after
    // that, announcements keep the answer.
    bool present()
    {
        if (!looked_)
            look();
        return present_;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (!looked_ || eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        if (client->format != 32 || client->type != manager_ ||
            std::find(selections_.begin(), selections_.end(), client->data.data32[1]) ==
                selections_.end())
            return false;
        present_ = true;
        // Once the toolkit has seen the announcement too: it keeps its own
        // record of the tray's window.
        QMetaObject::invokeMethod(&context_, appeared_, Qt::QueuedConnection);
        return false;
    }

private:
    xcb_atom_t intern(const QByteArray& name) const
    {
        ReplyPtr<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(
                connection_,
                xcb_intern_atom(connection_, 0, std::uint16_t(name.size()), name.constData()),
                nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    void look()
    {
        looked_ = true;
        manager_ = intern("MANAGER");
        const int screens = xcb_setup_roots_length(xcb_get_setup(connection_));
        for (int screen = 0; screen < screens; ++screen)
            selections_.push_back(intern("_NET_SYSTEM_TRAY_S" + QByteArray::number(screen)));
        for (const xcb_atom_t selection : selections_) {
            ReplyPtr<xcb_get_selection_owner_reply_t> owner(
                xcb_get_selection_owner_reply(
                    connection_, xcb_get_selection_owner(connection_, selection), nullptr),
                &std::free);
            if (owner && owner->owner != XCB_WINDOW_NONE)
                present_ = true;
        }
    }

    xcb_connection_t* connection_;
    std::function<void()> appeared_;
    // What a call still waiting goes with, so that it goes with the watch.
    QObject context_;
    bool looked_ = false;
    bool present_ = false;
    xcb_atom_t manager_ = XCB_ATOM_NONE;
    std::vector<xcb_atom_t> selections_;
};

// A StatusNotifier tray: the watcher's name on the session bus, with a
// host (the panel that draws the items) registered with it. The host may
// come after the watcher, which then says so.
class StatusNotifierTrayWatch : public QObject
{
    Q_OBJECT

public:
    StatusNotifierTrayWatch(const QDBusConnection& bus, std::function<void()> appeared)
        : bus_(bus), appeared_(std::move(appeared)),
          services_(kWatcherService, bus_,
                    QDBusServiceWatcher::WatchForRegistration |
                        QDBusServiceWatcher::WatchForUnregistration)
    {
        connect(&services_, &QDBusServiceWatcher::serviceRegistered, this,
                [this] { askForHost(); });
        connect(&services_, &QDBusServiceWatcher::serviceUnregistered, this,
                [this] { present_ = false; });
        bus_.connect(kWatcherService, kWatcherPath, kWatcherService,
                     QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(hostRegistered()));
    }

    // The first time, the bus is asked; after that, the watcher's comings
    // and goings keep the answer.
    bool present()
    {
        if (!looked_) {
            looked_ = true;
            QDBusConnectionInterface* names = bus_.interface();
            if (names && names->isServiceRegistered(kWatcherService).value()) {
                QDBusMessage reply = bus_.call(propertyQuery());
                present_ = reply.type() == QDBusMessage::ReplyMessage &&
                           hostIn(reply.arguments().value(0));
            }
        }
        return present_;
    }

private slots:
    void hostRegistered() { becamePresent(); }

private:
    static QDBusMessage propertyQuery()
    {
        QDBusMessage query = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath,
                                                            kProperties, QStringLiteral("Get"));
        query << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
        return query;
    }

    static bool hostIn(const QVariant& value)
    {
        return value.value<QDBusVariant>().variant().toBool();
    }

    // Asked without waiting: a watcher that has just started may be slow
    // to answer.
    void askForHost()
    {
        looked_ = true;
        auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(propertyQuery()), this);
        connect(call, &QDBusPendingCallWatcher::finished, this, [this, call] {
            call->deleteLater();
            const QDBusPendingReply<QDBusVariant> reply = *call;
            if (!reply.isError() && reply.value().variant().toBool())
                becamePresent();
        });
    }

    void becamePresent()
    {
        looked_ = true;
        if (std::exchange(present_, true))
            return;
        appeared_();
    }

    QDBusConnection bus_;
    std::function<void()> appeared_;
    QDBusServiceWatcher services_;
    bool looked_ = false;
    bool present_ = false;
};

// Both kinds of tray where the display is X11 (a panel may offer either);
// only StatusNotifier hosts on Wayland; none on displays without a desktop
// (offscreen), where the toolkit has no tray to offer.
class LinuxTrayWatch : public SystemTrayWatch
{
public:
    LinuxTrayWatch()
    {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 && x11->connection())
            x11_ = std::make_unique<X11TrayWatch>(x11->connection(), [this] { appeared(); });
        mayHaveStatusNotifier_ =
            x11_ || QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
    }

    bool trayPresent() override
    {
        // The session bus is reached only now, off the start-up path: the
        // first time the program looks for a tray.
        if (mayHaveStatusNotifier_ && !statusNotifier_) {
            QDBusConnection bus = QDBusConnection::sessionBus();
            mayHaveStatusNotifier_ = bus.isConnected();
            if (mayHaveStatusNotifier_)
                statusNotifier_ =
                    std::make_unique<StatusNotifierTrayWatch>(bus, [this] { appeared(); });
        }
        // Both are asked, so that each keeps its answer from here on.
        const bool xembed = x11_ && x11_->present();
        const bool statusNotifier = statusNotifier_ && statusNotifier_->present();
        return xembed || statusNotifier;
    }

private:
    void appeared() { emit trayAppeared(); }

    std::unique_ptr<X11TrayWatch> x11_;
    std::unique_ptr<StatusNotifierTrayWatch> statusNotifier_;
    bool mayHaveStatusNotifier_ = false;
};

} // namespace

std::unique_ptr<SystemTrayWatch> makeSystemTrayWatch()
{
    return std::make_unique<LinuxTrayWatch>();
}

} // namespace kesto

#include "tray_watch_linux.moc"
