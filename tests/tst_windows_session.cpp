// Starting at login and the system-wide key on Windows: the Run value in
// the user's registry, and RegisterHotKey. Under Wine both live in Wine's
// own registry and window system.

#include "platform/autostart.h"
#include "platform/global_hotkey.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <windows.h>

namespace {

const QString kRunKey =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");

QString runValue()
{
    return QSettings(kRunKey, QSettings::NativeFormat)
        .value(QStringLiteral("Kesto Orvelle"))
        .toString();
}

settings::Hotkey key(const char* text)
{
    return *settings::parseHotkey(QString::fromLatin1(text));
}

} // namespace

class TestWindowsSession : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { kesto::makeSessionAutostart(QString())->setEnabled(false); }

    void runValueStartsTheProgramHiddenAndReadsBack()
    {
        const QString program = QStringLiteral("C:/Program Files/Kesto Orvelle/kesto-orvelle.exe");
        auto autostart = kesto::makeSessionAutostart(program);
        QCOMPARE(autostart->setEnabled(false), std::nullopt);
        QVERIFY(!autostart->enabled());

        QCOMPARE(autostart->setEnabled(true), std::nullopt);
        QVERIFY(autostart->enabled());
        QCOMPARE(
            runValue(),
            QStringLiteral("\"C:\\Program Files\\Kesto Orvelle\\kesto-orvelle.exe\" --hidden"));

        QCOMPARE(autostart->setEnabled(false), std::nullopt);
        QVERIFY(!autostart->enabled());
        QVERIFY(runValue().isEmpty());
    }

    // The state is read from the registry, whoever wrote it.
    void valueWrittenElsewhereReadsAsOn()
    {
        auto autostart = kesto::makeSessionAutostart(QStringLiteral("C:/k/kesto-orvelle.exe"));
        QSettings(kRunKey, QSettings::NativeFormat)
            .setValue(QStringLiteral("Kesto Orvelle"), QStringLiteral("\"C:\\k.exe\" --hidden"));
        QVERIFY(autostart->enabled());
    }

    void hotkeyMessageReachesTheProgram()
    {
        auto hotkey = kesto::makeGlobalHotkey();
        QCOMPARE(hotkey->unavailable(), std::nullopt);
        QCOMPARE(hotkey->grab(key("Ctrl+Alt+F11")), std::nullopt);
        QSignalSpy pressed(hotkey.get(), &kesto::GlobalHotkey::pressed);
        // What Windows posts when the key is pressed: WM_HOTKEY to the
        // thread that registered it, with the registration's number.
        QVERIFY(PostThreadMessageW(GetCurrentThreadId(), WM_HOTKEY, 0x4b4f, 0));
        QTRY_COMPARE(pressed.count(), 1);
        hotkey->release();
    }

    void keyTakenByAnotherRegistrationIsReported()
    {
        constexpr int kOther = 7;
        QVERIFY(RegisterHotKey(nullptr, kOther, MOD_CONTROL | MOD_ALT, 'K'));
        auto hotkey = kesto::makeGlobalHotkey();
        QCOMPARE(hotkey->grab(key("Ctrl+Alt+K")),
                 QStringLiteral("Ctrl+Alt+K is already taken by another program"));
        UnregisterHotKey(nullptr, kOther);
        QCOMPARE(hotkey->grab(key("Ctrl+Alt+K")), std::nullopt);
    }
};

QTEST_MAIN(TestWindowsSession)
#include "tst_windows_session.moc"
