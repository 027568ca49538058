// A start from the desktop's menu while the program runs, under X11: the
// launcher hands the new process DESKTOP_STARTUP_ID and shows a busy
// cursor until a "remove" startup message for that id comes. The later
// start only passes its request on and shows no window, so the running
// program must end the launch, and bring its window forward with the
// launch's time. The real program on a virtual X server of the test's own,
// with a client of the test's that listens on the root window as the
// desktop does. No clean is made: the settings are empty, so the
// automatic mode is off.

#include "support/own_x_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdlib>

#include <sys/types.h>
#include <xcb/xcb.h>

namespace {

QString noServerReason;

// What the desktop sees on the root window: startup messages, put together
// from their pieces, and requests to activate a window.
class RootListener
{
public:
    struct Activation
    {
        xcb_window_t window;
        quint32 time;
    };

    RootListener()
    {
        connection_ = xcb_connect(nullptr, nullptr);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        begin_ = atom("_NET_STARTUP_INFO_BEGIN");
        more_ = atom("_NET_STARTUP_INFO");
        activate_ = atom("_NET_ACTIVE_WINDOW");
        startupId_ = atom("_NET_STARTUP_ID");
    }
    ~RootListener() { xcb_disconnect(connection_); }
    RootListener(const RootListener&) = delete;
    RootListener& operator=(const RootListener&) = delete;

    const QList<QByteArray>& startupMessages()
    {
        read();
        return messages_;
    }

    const QList<Activation>& activations()
    {
        read();
        return activations_;
    }

    // The launch a window says it answers.
    QByteArray startupIdOf(xcb_window_t window)
    {
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(connection_,
                                   xcb_get_property(connection_, 0, window, startupId_,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                                   nullptr);
        QByteArray id;
        if (reply && reply->format == 8)
            id = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                            xcb_get_property_value_length(reply));
        std::free(reply);
        return id;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::uint16_t(qstrlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    void read()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE)
                take(*reinterpret_cast<const xcb_client_message_event_t*>(event));
            std::free(event);
        }
    }

    void take(const xcb_client_message_event_t& message)
    {
        if (message.type == activate_ && message.format == 32) {
            activations_.append({message.window, message.data.data32[1]});
            return;
        }
        if ((message.type != begin_ && message.type != more_) || message.format != 8)
            return;
        // Pieces are put together by the window they name, a message at a
        // time.
        QByteArray& text = pieces_[message.window];
        if (message.type == begin_)
            text.clear();
        const auto* bytes = reinterpret_cast<const char*>(message.data.data8);
        text.append(bytes, 20);
        if (const qsizetype end = text.indexOf('\0'); end >= 0) {
            messages_.append(text.left(end));
            pieces_.remove(message.window);
        }
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t begin_ = XCB_ATOM_NONE;
    xcb_atom_t more_ = XCB_ATOM_NONE;
    xcb_atom_t activate_ = XCB_ATOM_NONE;
    xcb_atom_t startupId_ = XCB_ATOM_NONE;
    QMap<xcb_window_t, QByteArray> pieces_;
    QList<QByteArray> messages_;
    QList<Activation> activations_;
};

} // namespace

class TestLaunchFeedback : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir runtime_;
    QTemporaryDir config_;
    QProcess running_;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        environment.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
        return environment;
    }

    // A start launched by the desktop with `launchId`: its exit status once
    // it has left, -1 when it did not.
    int launch(const QString& launchId, const QStringList& options)
    {
        QProcess later;
        QProcessEnvironment environment = this->environment();
        environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), launchId);
        later.setProcessEnvironment(environment);
        later.setProcessChannelMode(QProcess::ForwardedChannels);
        later.start(QStringLiteral(KESTO_PROGRAM), options);
        // The test's own loop runs meanwhile.
        if (!QTest::qWaitFor([&later] { return later.state() == QProcess::NotRunning; }, 30'000)) {
            later.kill();
            later.waitForFinished();
            return -1;
        }
        return later.exitStatus() == QProcess::NormalExit ? later.exitCode() : -1;
    }

private slots:
    void initTestCase()
    {
        if (!noServerReason.isEmpty())
            QSKIP(qPrintable(noServerReason));
        QVERIFY(QFile::setPermissions(runtime_.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        running_.setProcessEnvironment(environment());
        running_.setProcessChannelMode(QProcess::ForwardedChannels);
        running_.start(QStringLiteral(KESTO_PROGRAM), QStringList());
        // Running once it holds its lock.
        const QDir meeting(runtime_.filePath(QStringLiteral("kesto-orvelle")));
        QTRY_VERIFY_WITH_TIMEOUT(
            !meeting.entryList({QStringLiteral("*.lock")}, QDir::Files).isEmpty(), 30'000);
    }

    void cleanupTestCase()
    {
        if (running_.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(running_.processId()), SIGCONT);
        running_.terminate();
        QVERIFY(running_.waitForFinished(30'000));
    }

    // Whatever the later start asks, the launch ends; where it brings a
    // window forward, the window answers the launch and asks for the focus
    // with the launch's time.
    void theRunningProgramEndsTheLaunch_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("launchId");
        QTest::addColumn<QByteArray>("removal");
        QTest::addColumn<bool>("broughtForward");
        QTest::newRow("plain start")
            << QStringList() << QStringLiteral("menu/kesto-orvelle/1-0_TIME4242")
            << QByteArray("remove: ID=menu/kesto-orvelle/1-0_TIME4242") << true;
        QTest::newRow("--history")
            << QStringList{QStringLiteral("--history")}
            << QStringLiteral("menu/kesto-orvelle/2-0_TIME4343")
            << QByteArray("remove: ID=menu/kesto-orvelle/2-0_TIME4343") << true;
        QTest::newRow("--hidden, nothing shown")
            << QStringList{QStringLiteral("--hidden")}
            << QStringLiteral("menu/kesto-orvelle/3-0_TIME4444")
            << QByteArray("remove: ID=menu/kesto-orvelle/3-0_TIME4444") << false;
        QTest::newRow("an id with a blank and a quote")
            << QStringList() << QStringLiteral("a \"b\"_TIME4545")
            << QByteArray("remove: ID=\"a \\\"b\\\"_TIME4545\"") << true;
    }

    void theRunningProgramEndsTheLaunch()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, launchId);
        QFETCH(QByteArray, removal);
        QFETCH(bool, broughtForward);
        const quint32 time = launchId.section(QStringLiteral("_TIME"), -1).toUInt();
        RootListener desktop;
        QCOMPARE(launch(launchId, options), 0);
        QTRY_VERIFY(desktop.startupMessages().contains(removal));
        if (!broughtForward)
            return;
        QTRY_VERIFY(!desktop.activations().isEmpty());
        const RootListener::Activation asked = desktop.activations().constLast();
        QCOMPARE(asked.time, time);
        QCOMPARE(desktop.startupIdOf(asked.window), launchId.toUtf8());
    }

    // A running program that does not answer ends no launch: the later
    // start, giving up on it, ends its own.
    void aLaterStartThatGetsNoAnswerEndsItsOwnLaunch()
    {
        RootListener desktop;
        QCOMPARE(::kill(pid_t(running_.processId()), SIGSTOP), 0);
        const int status = launch(QStringLiteral("menu/kesto-orvelle/5-0_TIME4646"), {});
        QCOMPARE(::kill(pid_t(running_.processId()), SIGCONT), 0);
        QCOMPARE(status, 1);
        QTRY_VERIFY(desktop.startupMessages().contains(
            QByteArray("remove: ID=menu/kesto-orvelle/5-0_TIME4646")));
    }
};

int main(int argc, char* argv[])
{
    support::OwnXServer server;
    noServerReason = server.whyNot();
    if (noServerReason.isEmpty())
        qputenv("DISPLAY", server.display().toLocal8Bit());
    QCoreApplication app(argc, argv);
    TestLaunchFeedback test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_launch_feedback.moc"
