// How the desktop knows the program: the desktop entry's id on the
// application, a window class and a StatusNotifier id without spaces, and
// an entry whose StartupWMClass is that window class.

#include "app/program_identity.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>

class TestDesktopIdentity : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kesto::nameTheProgram();
        kesto::nameTheDesktopEntry();
    }

    // The toolkit takes the application name for the tray's StatusNotifier
    // id and the X window class.
    void theApplicationNameHasNoSpaces()
    {
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("kesto-orvelle"));
        QVERIFY(!QCoreApplication::applicationName().contains(QLatin1Char(' ')));
        QVERIFY(!QCoreApplication::applicationVersion().isEmpty());
    }

    void theDesktopEntryIsNamedOnTheApplication()
    {
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("com.kestosoft.KestoOrvelle"));
    }

    void theEntryMatchesTheWindows()
    {
        const QString entry = QStringLiteral(KESTO_DESKTOP_ENTRY);
        QVERIFY(QFile::exists(entry));
        QCOMPARE(QFileInfo(entry).completeBaseName(), QGuiApplication::desktopFileName());
        QSettings desktop(entry, QSettings::IniFormat);
        desktop.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(desktop.value(QStringLiteral("StartupWMClass")).toString(),
                 QCoreApplication::applicationName());
        QCOMPARE(desktop.value(QStringLiteral("Icon")).toString(),
                 QGuiApplication::desktopFileName());
        QCOMPARE(desktop.value(QStringLiteral("Exec")).toString().section(QLatin1Char(' '), 0, 0),
                 QCoreApplication::applicationName());
    }

    // GNOME lists among its notification settings only the programs whose
    // entry says that they notify.
    void theEntrySaysTheProgramNotifies()
    {
        QSettings desktop(QStringLiteral(KESTO_DESKTOP_ENTRY), QSettings::IniFormat);
        desktop.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(desktop.value(QStringLiteral("X-GNOME-UsesNotifications")).toString(),
                 QStringLiteral("true"));
    }
};

QTEST_MAIN(TestDesktopIdentity)
#include "tst_desktop_identity.moc"
