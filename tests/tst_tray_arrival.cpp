// A tray that starts after the program, as at a login where the panel
// comes late: the program, started with --hidden, waits minimised on the
// task bar, and the icon shows as soon as the tray is there, with the
// window going into it. On a virtual X server of the test's own and a
// private session bus (dbus-run-session), with an XEmbed tray that takes
// the tray selection, or the stand-in StatusNotifier watcher. The toolkit
// looks for a StatusNotifier host once per process, so each kind of tray
// runs in a process of its own (see CMakeLists.txt).

#include "fakes/program_fixture.h"
#include "support/own_x_server.h"
#include "ui/frmMain.h"
#include "ui/memory_monitor.h"
#include "ui/tray_icon.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

using fakes::ProgramFixture;

namespace {

QString noServerReason;

// An XEmbed tray as a panel starts one: it takes the selection
// _NET_SYSTEM_TRAY_S<screen> and announces it with a MANAGER message on the
// root window. Icons then ask it to dock them.
class LateXEmbedTray
{
public:
    LateXEmbedTray()
    {
        int screenNumber = 0;
        connection_ = xcb_connect(nullptr, &screenNumber);
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&screens);
        const xcb_window_t root = screens.data->root;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber));
        opcode_ = atom("_NET_SYSTEM_TRAY_OPCODE");
        xcb_set_selection_owner(connection_, window_, selection, XCB_CURRENT_TIME);

        xcb_client_message_event_t manager{};
        manager.response_type = XCB_CLIENT_MESSAGE;
        manager.format = 32;
        manager.window = root;
        manager.type = atom("MANAGER");
        manager.data.data32[0] = XCB_CURRENT_TIME;
        manager.data.data32[1] = selection;
        manager.data.data32[2] = window_;
        xcb_send_event(connection_, 0, root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&manager));
        xcb_flush(connection_);
    }

    ~LateXEmbedTray() { xcb_disconnect(connection_); }
    LateXEmbedTray(const LateXEmbedTray&) = delete;
    LateXEmbedTray& operator=(const LateXEmbedTray&) = delete;

    // Whether an icon has asked to be docked (SYSTEM_TRAY_REQUEST_DOCK).
    bool iconDocked()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->type == opcode_ && message->data.data32[1] == 0 &&
                    message->data.data32[2] != XCB_WINDOW_NONE)
                    docked_ = true;
            }
            std::free(event);
        }
        return docked_;
    }

private:
    xcb_atom_t atom(const QByteArray& name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, std::uint16_t(name.size()), name.constData()), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    xcb_atom_t opcode_ = XCB_ATOM_NONE;
    bool docked_ = false;
};

// The stand-in StatusNotifier watcher, started late; what it saw of the
// item that registered with it.
class LateStatusNotifierWatcher
{
public:
    LateStatusNotifierWatcher()
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(KESTO_SNI_WATCHER), QStringList());
    }

    ~LateStatusNotifierWatcher()
    {
        process_.terminate();
        process_.waitForFinished(5000);
    }

    // The "item ..." line the watcher prints once an item has registered
    // and been read; empty until then.
    QString item()
    {
        output_ += QString::fromUtf8(process_.readAllStandardOutput());
        for (const QString& line : output_.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("item ")))
                return line;
        return {};
    }

    bool running() const { return process_.state() == QProcess::Running; }

private:
    QProcess process_;
    QString output_;
};

} // namespace

class TestTrayArrival : public QObject
{
    Q_OBJECT

private:
    // Started as at login, before any tray: minimised on the task bar,
    // without an icon, through the first tick (a tray present by then
    // would be found there).
    ui::frmMain* startBeforeTheTray(ProgramFixture& fixture)
    {
        fixture.writeUserSettings(QStringLiteral("0"), 0, 1);
        ui::frmMain* main = fixture.startHidden().loadedMainWindow();
        if (!main || !ProgramFixture::ticks(main, 1))
            return nullptr;
        return main;
    }

    static bool waitingOnTheTaskBar(ui::frmMain* main, ProgramFixture& fixture)
    {
        return main->isVisible() && main->isMinimized() && !fixture.monitor().tray().present();
    }

    static bool inTheTray(ui::frmMain* main, ProgramFixture& fixture)
    {
        return !main->isVisible() && fixture.monitor().tray().present();
    }

private slots:
    void init()
    {
        if (!noServerReason.isEmpty())
            QSKIP(qPrintable(noServerReason));
    }

    void anXEmbedTrayThatComesLateGetsTheIcon()
    {
        ProgramFixture fixture;
        ui::frmMain* main = startBeforeTheTray(fixture);
        QVERIFY(main);
        QTRY_VERIFY(waitingOnTheTaskBar(main, fixture));

        LateXEmbedTray tray;
        QTRY_VERIFY(tray.iconDocked());
        QTRY_VERIFY(inTheTray(main, fixture));
        // A click on the icon brings the window back.
        emit fixture.monitor().tray().clicked();
        QVERIFY(main->isVisible());
        QVERIFY(!main->isMinimized());
    }

    void aStatusNotifierHostThatComesLateGetsTheIcon()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a session bus of its own: run under dbus-run-session");
        ProgramFixture fixture;
        ui::frmMain* main = startBeforeTheTray(fixture);
        QVERIFY(main);
        QTRY_VERIFY(waitingOnTheTaskBar(main, fixture));

        LateStatusNotifierWatcher watcher;
        QTRY_VERIFY(!watcher.item().isEmpty());
        QVERIFY2(watcher.item().contains(QStringLiteral("Available: ")),
                 qPrintable(watcher.item()));
        QTRY_VERIFY(inTheTray(main, fixture));
        emit fixture.monitor().tray().clicked();
        QVERIFY(main->isVisible());
        QVERIFY(!main->isMinimized());
    }
};

int main(int argc, char* argv[])
{
    support::OwnXServer server;
    noServerReason = server.whyNot();
    if (noServerReason.isEmpty()) {
        qputenv("DISPLAY", server.display().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    TestTrayArrival test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tray_arrival.moc"
