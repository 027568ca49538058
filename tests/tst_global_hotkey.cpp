// The system-wide key under X11: a virtual X server of the test's own,
// xdotool typing on it as a user would, and a second X client that holds
// a key first. Skips, saying why, where no X server can be started.

#include "platform/global_hotkey.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

#include <xcb/xcb.h>

namespace {

QString noServerReason;

bool type(const QString& keys)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}) == 0;
}

settings::Hotkey key(const char* text)
{
    return *settings::parseHotkey(QString::fromLatin1(text));
}

// Another program on the same display, holding every key pressed with
// `modifiers` on the root window.
class OtherClient
{
public:
    explicit OtherClient(std::uint16_t modifiers) : connection_(xcb_connect(nullptr, nullptr))
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        xcb_generic_error_t* error = xcb_request_check(
            connection_, xcb_grab_key_checked(connection_, 1, root_, modifiers, XCB_GRAB_ANY,
                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        grabbed_ = !error;
        std::free(error);
    }
    ~OtherClient() { xcb_disconnect(connection_); }
    bool grabbed() const { return grabbed_; }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    bool grabbed_ = false;
};

// Types a key the program holds for this alone and waits until it
// arrives. The X server sends a client its keys in the order they were
// typed, and the toolkit hands them on in that order, so every key typed
// before it has been seen by then: whether it reached a key's owner is
// known, however busy the machine.
bool laterKeyArrives()
{
    auto marker = kesto::makeGlobalHotkey();
    if (marker->grab(key("Ctrl+Shift+F9")))
        return false;
    QSignalSpy arrived(marker.get(), &kesto::GlobalHotkey::pressed);
    return type(QStringLiteral("ctrl+shift+F9")) && arrived.wait(10000);
}

} // namespace

class TestGlobalHotkey : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        if (!noServerReason.isEmpty())
            QSKIP(qPrintable(noServerReason));
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is not installed: nothing can type the key");
    }

    // The key works whatever Caps Lock and Num Lock are set to, and only
    // that key does.
    void keyReachesTheProgramInEveryLockState_data()
    {
        QTest::addColumn<QStringList>("locks");
        QTest::newRow("no lock") << QStringList{};
        QTest::newRow("Caps Lock") << QStringList{QStringLiteral("Caps_Lock")};
        QTest::newRow("Num Lock") << QStringList{QStringLiteral("Num_Lock")};
        QTest::newRow("both") << QStringList{QStringLiteral("Caps_Lock"),
                                             QStringLiteral("Num_Lock")};
    }

    void keyReachesTheProgramInEveryLockState()
    {
        QFETCH(QStringList, locks);
        auto hotkey = kesto::makeGlobalHotkey();
        QCOMPARE(hotkey->unavailable(), std::nullopt);
        QCOMPARE(hotkey->grab(key("Ctrl+Alt+M")), std::nullopt);
        QSignalSpy pressed(hotkey.get(), &kesto::GlobalHotkey::pressed);

        for (const QString& lock : locks)
            QVERIFY(type(lock));
        QVERIFY(type(QStringLiteral("ctrl+alt+m")));
        QTRY_COMPARE(pressed.count(), 1);
        // Another key, or the same one without its modifiers, is not ours.
        QVERIFY(type(QStringLiteral("ctrl+alt+n")));
        QVERIFY(type(QStringLiteral("ctrl+m")));
        QVERIFY(laterKeyArrives());
        QCOMPARE(pressed.count(), 1);
        for (const QString& lock : locks)
            QVERIFY(type(lock)); // back off for the next row
    }

    void releasedKeyNoLongerReachesTheProgram()
    {
        auto hotkey = kesto::makeGlobalHotkey();
        QCOMPARE(hotkey->grab(key("Ctrl+Shift+F7")), std::nullopt);
        hotkey->release();
        QSignalSpy pressed(hotkey.get(), &kesto::GlobalHotkey::pressed);
        QVERIFY(type(QStringLiteral("ctrl+shift+F7")));
        QVERIFY(laterKeyArrives());
        QCOMPARE(pressed.count(), 0);
        // And another program may take it now.
        OtherClient other(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT);
        QVERIFY(other.grabbed());
    }

    // A key another program holds is reported, never silently ignored;
    // the program then holds none of its lock variants.
    void keyTakenByAnotherProgramIsReported()
    {
        OtherClient other(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
        QVERIFY(other.grabbed());
        auto hotkey = kesto::makeGlobalHotkey();
        QCOMPARE(hotkey->grab(key("ctrl+alt+k")),
                 QStringLiteral("Ctrl+Alt+K is already taken by another program"));
        // A key with other modifiers is still free.
        QCOMPARE(hotkey->grab(key("Meta+Alt+K")), std::nullopt);
    }

    // The X server switches consoles with Ctrl+Alt+F1 to F12 before any
    // grab sees them: such a key is refused with the reason, never taken
    // and left silent. Shift makes it an ordinary key again.
    void consoleSwitchingKeysAreRefused_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("refusal");
        const QString why =
            QStringLiteral(" switches to another console under X11 and never reaches a program");
        QTest::newRow("Ctrl+Alt+F1")
            << QStringLiteral("ctrl+alt+f1") << QStringLiteral("Ctrl+Alt+F1") + why;
        QTest::newRow("Ctrl+Alt+F12")
            << QStringLiteral("Alt+Ctrl+F12") << QStringLiteral("Ctrl+Alt+F12") + why;
        QTest::newRow("Ctrl+Alt+Meta+F7")
            << QStringLiteral("ctrl+alt+super+f7") << QStringLiteral("Ctrl+Alt+Meta+F7") + why;
        QTest::newRow("Ctrl+Alt+Shift+F1") << QStringLiteral("ctrl+alt+shift+f1") << QString();
        QTest::newRow("Ctrl+F1") << QStringLiteral("ctrl+f1") << QString();
        QTest::newRow("Alt+F2") << QStringLiteral("alt+f2") << QString();
    }

    void consoleSwitchingKeysAreRefused()
    {
        QFETCH(QString, keys);
        QFETCH(QString, refusal);
        auto hotkey = kesto::makeGlobalHotkey();
        const auto parsed = settings::parseHotkey(keys);
        QVERIFY(parsed);
        QCOMPARE(hotkey->grab(*parsed).value_or(QString()), refusal);
        if (refusal.isEmpty())
            return;
        // Refused, it holds nothing: another program may still take it.
        OtherClient other(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
        QVERIFY(other.grabbed());
    }
};

// The test's own X server, found through -displayfd, so it never takes a
// display number another program uses.
int main(int argc, char* argv[])
{
    QProcess server;
    server.setProgram(QStringLiteral("Xvfb"));
    server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                         QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("640x480x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start();
    QByteArray display;
    if (!server.waitForStarted(5000)) {
        noServerReason = QStringLiteral("Xvfb could not be started (package xvfb)");
    } else {
        while (!display.contains('\n') && server.waitForReadyRead(10000))
            display += server.readAllStandardOutput();
        display = display.trimmed();
        if (display.isEmpty())
            noServerReason = QStringLiteral("Xvfb started but named no display");
    }
    if (noServerReason.isEmpty()) {
        qputenv("DISPLAY", ":" + display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int status = 0;
    {
        QGuiApplication app(argc, argv);
        TestGlobalHotkey test;
        status = QTest::qExec(&test, argc, argv);
    }
    server.terminate();
    server.waitForFinished(5000);
    return status;
}

#include "tst_global_hotkey.moc"
