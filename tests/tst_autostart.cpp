// Starting at login on Linux: the desktop entry in the autostart folder,
// as the desktop and desktop-file-validate read it.

#include "platform/autostart_linux.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString entryText(const QString& file)
{
    QFile entry(file);
    return entry.open(QIODevice::ReadOnly) ? QString::fromUtf8(entry.readAll()) : QString();
}

QString execOf(const QString& file)
{
    for (const QString& line : entryText(file).split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("Exec=")))
            return line.mid(5);
    return {};
}

void writeFile(const QString& file, const QByteArray& contents)
{
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(contents);
}

} // namespace

class TestAutostart : public QObject
{
    Q_OBJECT

private slots:
    // Whatever the program's path holds, the entry is one the desktop can
    // read and run, and it starts the program hidden.
    void entryIsValidAndStartsTheProgramHidden_data()
    {
        QTest::addColumn<QString>("programName");
        QTest::addColumn<QString>("exec"); // with %1 for the folder
        QTest::newRow("plain path") << "kesto-orvelle"
                                    << "%1/kesto-orvelle --hidden";
        QTest::newRow("blank in the path") << "my programs/kesto-orvelle"
                                           << "\"%1/my programs/kesto-orvelle\" --hidden";
        QTest::newRow("quote, dollar and percent")
            << "a\"b$c%d/kesto-orvelle"
            << "\"%1/a\\\\\"b\\\\$c%%d/kesto-orvelle\" --hidden";
    }

    void entryIsValidAndStartsTheProgramHidden()
    {
        QFETCH(QString, programName);
        QFETCH(QString, exec);
        QTemporaryDir dir;
        const QString program = dir.filePath(programName);
        QVERIFY(QDir().mkpath(QFileInfo(program).path()));
        kesto::DesktopEntryAutostart autostart(dir.filePath(QStringLiteral("autostart")), program);
        QVERIFY(!autostart.enabled());

        QCOMPARE(autostart.setEnabled(true), std::nullopt);
        QVERIFY(autostart.enabled());
        QCOMPARE(autostart.location(),
                 dir.filePath(QStringLiteral("autostart/org.example.KestoOrvelle.desktop")));
        QCOMPARE(execOf(autostart.location()), exec.arg(dir.path()));

        const QString validate =
            QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validate.isEmpty())
            QSKIP("desktop-file-validate is not installed (package desktop-file-utils)");
        QProcess check;
        check.start(validate, {autostart.location()});
        QVERIFY(check.waitForFinished());
        QCOMPARE(QString::fromUtf8(check.readAll()), QString());
        QCOMPARE(check.exitCode(), 0);
    }

    // Where the user's PATH finds this very program, the entry names it
    // plainly, so a move of the installed program does not break it.
    void programOnThePathIsNamedPlainly()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("kesto-orvelle"));
        writeFile(program, "#!/bin/sh\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", dir.path().toLocal8Bit() + ':' + path);
        const QString exec = kesto::DesktopEntryAutostart::execLine(program);
        qputenv("PATH", path);
        QCOMPARE(exec, QStringLiteral("kesto-orvelle --hidden"));
    }

    void offRemovesTheEntry()
    {
        QTemporaryDir dir;
        kesto::DesktopEntryAutostart autostart(dir.filePath(QStringLiteral("autostart")),
                                               QStringLiteral("/usr/bin/kesto-orvelle"));
        QCOMPARE(autostart.setEnabled(false), std::nullopt); // nothing to remove
        QCOMPARE(autostart.setEnabled(true), std::nullopt);
        QCOMPARE(autostart.setEnabled(false), std::nullopt);
        QVERIFY(!QFile::exists(autostart.location()));
        QVERIFY(!autostart.enabled());
    }

    // The state is read from the entry: one the desktop skips is off.
    void entryTheDesktopSkipsReadsAsOff_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("enabled");
        const QByteArray head = "[Desktop Entry]\nType=Application\nName=Kesto Orvelle\n"
                                "Exec=kesto-orvelle --hidden\n";
        QTest::newRow("as written") << head << true;
        QTest::newRow("Hidden=true") << head + "Hidden=true\n" << false;
        QTest::newRow("switched off") << head + "X-GNOME-Autostart-enabled=false\n" << false;
        QTest::newRow("Hidden in another group") << head + "[Desktop Action x]\nHidden=true\n"
                                                 << true;
        QTest::newRow("no Exec") << QByteArray("[Desktop Entry]\nType=Application\n") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void entryTheDesktopSkipsReadsAsOff()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, enabled);
        QTemporaryDir dir;
        kesto::DesktopEntryAutostart autostart(dir.path(),
                                               QStringLiteral("/usr/bin/kesto-orvelle"));
        writeFile(autostart.location(), contents);
        QCOMPARE(autostart.enabled(), enabled);
    }

    // A write or a removal that fails says why, and the state stays what
    // the entry says.
    void failureIsReportedWithItsCause()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("autostart")), "not a folder");
        kesto::DesktopEntryAutostart blocked(dir.filePath(QStringLiteral("autostart")),
                                             QStringLiteral("/usr/bin/kesto-orvelle"));
        const auto cause = blocked.setEnabled(true);
        QVERIFY(cause);
        QVERIFY2(cause->contains(dir.filePath(QStringLiteral("autostart"))), qPrintable(*cause));
        QVERIFY(!blocked.enabled());

        kesto::DesktopEntryAutostart stuck(dir.filePath(QStringLiteral("stuck")),
                                           QStringLiteral("/usr/bin/kesto-orvelle"));
        QVERIFY(QDir().mkpath(stuck.location() + QStringLiteral("/inside")));
        const auto removal = stuck.setEnabled(false);
        QVERIFY(removal);
        QVERIFY2(removal->startsWith(QStringLiteral("cannot remove ")), qPrintable(*removal));
    }
};

QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
