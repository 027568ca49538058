// The desktop's notification service as the program talks to it over the
// session bus. The test runs on a private bus of its own (dbus-run-session)
// with a stand-in for the service: what the service receives is what a
// desktop would show.

#include "platform/notifications.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

namespace {

// The well-known name and object path that startServer claims and stopServer releases; whether the
// name is owned is what decides available() in the tests below.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// The arguments of one Notify call as the server got them, kept in arrival order so a test can
// index the first and second call; the actions list is dropped.
struct Received
{
    QString appName;
    uint replacesId = 0;
    QString icon;
    QString summary;
    QString body;
    QVariantMap hints;
    int timeout = 0;
};

// What a notification server does with Notify, as far as the test needs.
class FakeServer : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // Grows by one on every Notify, refused ones included; cleanup empties it between tests.
    QList<Received> received;
    // When set, Notify answers with a NotSupported error reply instead of an id; cleanup resets it
    // to false.
    bool refuse = false;

public slots:
    // The call is recorded before the refuse check, so a refused call still counts. Ids are 40
    // plus the count so far: the first call gets 41 and the second 42, which is what the
    // replacesId check relies on. On refusal sendErrorReply makes the reply an error, and the
    // returned 0 is not sent.
    uint Notify(const QString& appName, uint replacesId, const QString& icon,
                const QString& summary, const QString& body, const QStringList&,
                const QVariantMap& hints, int timeout)
    {
        received.append({appName, replacesId, icon, summary, body, hints, timeout});
        if (refuse) {
            sendErrorReply(QDBusError::NotSupported, QStringLiteral("no"));
            return 0;
        }
        return 40 + static_cast<uint>(received.size());
    }
    // Offers only "body".
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
};

// Builds the same notification on every call. The 16 x 16 image is filled with one opaque colour,
// so the test can check its first pixel, and timeoutMs should reach the server unchanged as the
// timeout argument.
kesto::Notification aNotification()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(QColor(10, 20, 30, 255));
    kesto::Notification notification;
    notification.appName = QStringLiteral("Kesto Orvelle");
    notification.summary = QStringLiteral("Kesto Orvelle");
    notification.body = QStringLiteral("12 MB of Memory Released!!!");
    notification.iconName = QStringLiteral("com.kestosoft.KestoOrvelle");
    notification.image = image;
    notification.desktopEntry = QStringLiteral("com.kestosoft.KestoOrvelle");
    notification.timeoutMs = 5000;
    return notification;
}

} // namespace

class TestNotifications : public QObject
{
    Q_OBJECT

private:
    // Starts disconnected. initTestCase replaces it with a separate named connection, so the name
    // is claimed by a bus client that is not the default session connection.
    QDBusConnection serverBus_{QString()};
    FakeServer server_;

    // The object is exported before the name is claimed, so a call that arrives once the name is
    // owned finds a handler. A failing QVERIFY here only returns from this helper.
    void startServer()
    {
        QVERIFY(serverBus_.registerObject(kPath, &server_, QDBusConnection::ExportAllSlots));
        QVERIFY(serverBus_.registerService(kService));
    }

    // Runs after every test, including those that never started the server; the unregister calls
    // then have nothing to release.
    void stopServer()
    {
        serverBus_.unregisterService(kService);
        serverBus_.unregisterObject(kPath);
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a session bus of its own: run under dbus-run-session");
        serverBus_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                   QStringLiteral("fake-server"));
        QVERIFY(serverBus_.isConnected());
    }

    // Runs after each test function, so every test starts with the name unowned, no recorded calls
    // and refuse off.
    void cleanup()
    {
        stopServer();
        server_.received.clear();
        server_.refuse = false;
    }

    void withoutAServiceNothingIsAvailable()
    {
        // startServer was never called, so nobody owns the name.
        const auto notifications = kesto::makeDesktopNotifications();
        QVERIFY(!notifications->available());
    }

    void theServiceGetsNameIconAndDesktopEntry()
    {
        startServer();
        const auto notifications = kesto::makeDesktopNotifications();
        QVERIFY(notifications->available());
        QSignalSpy failed(notifications.get(), &kesto::DesktopNotifications::failed);
        // The second comes before the service has told the first one's id,
        // and still takes its place.
        notifications->notify(aNotification());
        notifications->notify(aNotification());
        // Spins the event loop until both calls have arrived or QTRY_COMPARE's timeout runs out.
        QTRY_COMPARE(server_.received.size(), 2);
        QCOMPARE(server_.received[1].replacesId, 41u);

        const Received& got = server_.received.first();
        QCOMPARE(got.appName, QStringLiteral("Kesto Orvelle"));
        QCOMPARE(got.icon, QStringLiteral("com.kestosoft.KestoOrvelle"));
        QCOMPARE(got.summary, QStringLiteral("Kesto Orvelle"));
        QCOMPARE(got.body, QStringLiteral("12 MB of Memory Released!!!"));
        QCOMPARE(got.timeout, 5000);
        // The first call replaces nothing.
        QCOMPARE(got.replacesId, 0u);
        QCOMPARE(got.hints.value(QStringLiteral("desktop-entry")).toString(),
                 QStringLiteral("com.kestosoft.KestoOrvelle"));

        // The icon's pixels: (iiibiiay), 16 x 16 RGBA.
        const auto image = got.hints.value(QStringLiteral("image-data")).value<QDBusArgument>();
        // The reads must follow the structure's field order: width, height, row stride, alpha
        // flag, bits per sample, channels, data.
        int width = 0, height = 0, rowStride = 0, bitsPerSample = 0, channels = 0;
        bool hasAlpha = false;
        QByteArray pixels;
        image.beginStructure();
        image >> width >> height >> rowStride >> hasAlpha >> bitsPerSample >> channels >> pixels;
        image.endStructure();
        QCOMPARE(width, 16);
        QCOMPARE(height, 16);
        // 16 pixels times 4 bytes per pixel.
        QCOMPARE(rowStride, 64);
        QVERIFY(hasAlpha);
        QCOMPARE(bitsPerSample, 8);
        QCOMPARE(channels, 4);
        // 16 rows of 64 bytes.
        QCOMPARE(pixels.size(), 16 * 64);
        // The first pixel is the fill colour (10, 20, 30, opaque), with its bytes in red, green,
        // blue, alpha order.
        QCOMPARE(pixels.left(4), QByteArray("\x0a\x14\x1e\xff", 4));
        QCOMPARE(failed.size(), 0);
    }

    void aServiceThatRefusesIsReported()
    {
        startServer();
        server_.refuse = true;
        const auto notifications = kesto::makeDesktopNotifications();
        QSignalSpy failed(notifications.get(), &kesto::DesktopNotifications::failed);
        notifications->notify(aNotification());
        // Waits up to QSignalSpy::wait's default timeout; the next check shows that exactly one
        // call had reached the server.
        QVERIFY(failed.wait());
        QCOMPARE(server_.received.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestNotifications)
#include "tst_notifications.moc"
