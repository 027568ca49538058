// Starting at login on Linux: the desktop entry in the autostart folder,
// as the desktop and desktop-file-validate read it.

#include "platform/autostart_linux.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Reads the whole file as UTF-8; a missing or unreadable file gives an empty string, so the
// lookups below find nothing and the comparisons fail instead of crashing.
QString entryText(const QString& file)
{
    QFile entry(file);
    return entry.open(QIODevice::ReadOnly) ? QString::fromUtf8(entry.readAll()) : QString();
}

// Gives the text after `key=` on the first line that starts with it, in any group of the file. The
// `=` belongs to the prefix, so `Name` never matches `Name[de]=`, and an absent key gives an empty
// string.
QString valueOf(const QString& file, const QString& key)
{
    const QString start = key + QLatin1Char('=');
    for (const QString& line : entryText(file).split(QLatin1Char('\n')))
        if (line.startsWith(start))
            return line.mid(start.size());
    return {};
}

QString execOf(const QString& file)
{
    return valueOf(file, QStringLiteral("Exec"));
}

// A failed QVERIFY here returns from this helper only; Qt records the failure, but the calling
// test goes on.
void writeFile(const QString& file, const QByteArray& contents)
{
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(contents);
}

QStringList texts(std::initializer_list<const char*> lines)
{
    QStringList list;
    for (const char* line : lines)
        list += QString::fromUtf8(line);
    return list;
}

// A program at `file` that the desktop would find there.
void makeProgram(const QString& file)
{
    // Creates the parent folders too, such as `bin` or `my programs`, which the rows put in the
    // program's path.
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    writeFile(file, "#!/bin/sh\n");
    // Owner-only read, write and execute: the execute bit lets PATH lookups and a `TryExec` check
    // see the file as a program.
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

} // namespace

// Each test builds its own QTemporaryDir and passes the autostart folder and program path to
// DesktopEntryAutostart, so the real autostart folder is never touched.
class TestAutostart : public QObject
{
    Q_OBJECT

private slots:
    // Whatever the program's path holds, the entry is one the desktop can
    // read and run, and it starts the program hidden; once that program is
    // gone, the desktop passes the entry by (TryExec).
    void entryIsValidAndStartsTheProgramHidden_data()
    {
        QTest::addColumn<QString>("programName");
        QTest::addColumn<QString>("exec");    // with %1 for the folder
        QTest::addColumn<QString>("tryExec"); // likewise
        // No character here needs quoting, so `Exec` holds the bare path and `TryExec` equals it.
        QTest::newRow("plain path") << "kesto-orvelle"
                                    << "%1/kesto-orvelle --hidden"
                                    << "%1/kesto-orvelle";
        // A blank forces the whole `Exec` path into double quotes, while `TryExec`, a plain string
        // value, stays unquoted.
        QTest::newRow("blank in the path") << "my programs/kesto-orvelle"
                                           << "\"%1/my programs/kesto-orvelle\" --hidden"
                                           << "%1/my programs/kesto-orvelle";
        // Two layers of Desktop Entry escaping: inside the quoted argument `"` and `$` each get a
        // backslash, and the string-value layer doubles that backslash, giving `\\"` and `\\$`;
        // `%` becomes `%%`. `TryExec` keeps all three characters as they are. QString::arg leaves
        // `%%d` alone because no digit follows the first `%`.
        QTest::newRow("quote, dollar and percent")
            << "a\"b$c%d/kesto-orvelle"
            << "\"%1/a\\\\\"b\\\\$c%%d/kesto-orvelle\" --hidden"
            << "%1/a\"b$c%d/kesto-orvelle";
        // One backslash in the path becomes two at the argument layer and four after string
        // escaping in `Exec`, but only two in `TryExec`, which has the string layer alone.
        QTest::newRow("backslash") << "a\\b/kesto-orvelle"
                                   << "\"%1/a\\\\\\\\b/kesto-orvelle\" --hidden"
                                   << "%1/a\\\\b/kesto-orvelle";
    }

    void entryIsValidAndStartsTheProgramHidden()
    {
        QFETCH(QString, programName);
        QFETCH(QString, exec);
        QFETCH(QString, tryExec);
        QTemporaryDir dir;
        const QString program = dir.filePath(programName);
        makeProgram(program);
        // The `autostart` folder does not exist yet, so this test also checks that
        // `setEnabled(true)` creates it.
        kesto::DesktopEntryAutostart autostart(dir.filePath(QStringLiteral("autostart")), program);
        QVERIFY(!autostart.enabled());

        // `setEnabled` returns an optional cause; `std::nullopt` means it succeeded.
        QCOMPARE(autostart.setEnabled(true), std::nullopt);
        QVERIFY(autostart.enabled());
        QCOMPARE(autostart.location(),
                 dir.filePath(QStringLiteral("autostart/com.kestosoft.KestoOrvelle.desktop")));
        QCOMPARE(execOf(autostart.location()), exec.arg(dir.path()));
        QCOMPARE(valueOf(autostart.location(), QStringLiteral("TryExec")), tryExec.arg(dir.path()));

        // Skipping comes after the entry's keys are checked, so those checks run even where the
        // validator is missing.
        const QString validate =
            QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validate.isEmpty())
            QSKIP("desktop-file-validate is not installed (package desktop-file-utils)");
        QProcess check;
        check.start(validate, {autostart.location()});
        QVERIFY(check.waitForFinished());
        // Requiring the output to be empty, and not only exit code 0, makes any message the
        // validator prints also fail the row.
        QCOMPARE(QString::fromUtf8(check.readAll()), QString());
        QCOMPARE(check.exitCode(), 0);
    }

    // Where the user's PATH finds this very program, the entry names it
    // plainly, so a move of the installed program does not break it.
    void programOnThePathIsNamedPlainly()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("kesto-orvelle"));
        makeProgram(program);
        // PATH is prepended so this temporary folder is searched first; it is restored before any
        // comparison, because a failing QCOMPARE returns early and would leave PATH changed for
        // the later tests.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", dir.path().toLocal8Bit() + ':' + path);
        const QString exec = kesto::DesktopEntryAutostart::execLine(program);
        kesto::DesktopEntryAutostart autostart(dir.filePath(QStringLiteral("autostart")), program);
        const auto written = autostart.setEnabled(true);
        const bool enabled = autostart.enabled();
        qputenv("PATH", path);
        // Found first on PATH, the program is named by its bare file name.
        QCOMPARE(exec, QStringLiteral("kesto-orvelle --hidden"));
        QCOMPARE(written, std::nullopt);
        QVERIFY(enabled);
        QCOMPARE(execOf(autostart.location()), exec);
        QCOMPARE(valueOf(autostart.location(), QStringLiteral("TryExec")),
                 QStringLiteral("kesto-orvelle"));
    }

    // The entry outlives a program that is removed (it lives in the
    // user's home); the desktop then passes it by, and it reads as off.
    void entryOfARemovedProgramIsPassedBy()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("bin/kesto-orvelle"));
        makeProgram(program);
        kesto::DesktopEntryAutostart autostart(dir.filePath(QStringLiteral("autostart")), program);
        QCOMPARE(autostart.setEnabled(true), std::nullopt);
        QVERIFY(autostart.enabled());
        // Only the program goes; the entry stays, and `enabled()` now reads it as off because its
        // `TryExec` target is missing.
        QVERIFY(QFile::remove(program));
        QVERIFY(QFile::exists(autostart.location()));
        QVERIFY(!autostart.enabled());
    }

    // Turning it on again rewrites only the keys that start the program
    // and switch the entry on; whatever else the user put in it stays.
    void turningOnAgainKeepsWhatTheUserAdded_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("gone");
        const QByteArray head = "[Desktop Entry]\nType=Application\nName=Kesto Orvelle\n"
                                "Exec=/old/place/kesto-orvelle --hidden\n";
        // The old `Exec` is replaced by the current program's path, and the extra key survives.
        QTest::newRow("a delay") << head + "X-GNOME-Autostart-Delay=10\n"
                                 << texts({"X-GNOME-Autostart-Delay=10"})
                                 << texts({"Exec=/old/place/kesto-orvelle --hidden"});
        // Turning on removes `Hidden=true`, which would otherwise switch the entry off.
        QTest::newRow("switched off by Hidden")
            << head + "Hidden=true\nX-GNOME-Autostart-Delay=10\n"
            << texts({"X-GNOME-Autostart-Delay=10"}) << texts({"Hidden=true"});
        // A comment above the group and a localized `Name[de]` are kept; only the switch-off key
        // is rewritten.
        QTest::newRow("switched off by the desktop")
            << "# the user's note\n" + head +
                   "X-GNOME-Autostart-enabled=false\nName[de]=Kesto Orvelle (Speicher)\n"
            << texts({"# the user's note", "Name[de]=Kesto Orvelle (Speicher)"})
            << texts({"X-GNOME-Autostart-enabled=false"});
        // The main group has `Exec` twice, and the duplicate is removed. The `Exec` under
        // `[Desktop Action Clean]` must stay, because only main-group keys belong to the program.
        QTest::newRow("keys twice, another group")
            << head + "Exec=kesto-orvelle --hidden\nOnlyShowIn=GNOME;XFCE;\nActions=Clean;\n\n"
                      "[Desktop Action Clean]\nName=Clean\nExec=kesto-orvelle --clean\n"
            << texts({"OnlyShowIn=GNOME;XFCE;", "Actions=Clean;", "", "[Desktop Action Clean]",
                      "Name=Clean", "Exec=kesto-orvelle --clean"})
            << texts({"Exec=kesto-orvelle --hidden"});
    }

    void turningOnAgainKeepsWhatTheUserAdded()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, gone);
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("bin/kesto-orvelle"));
        makeProgram(program);
        // The folder passed is the temporary folder itself, so `location()` is directly inside it
        // and `writeFile` needs no folder created first.
        kesto::DesktopEntryAutostart autostart(dir.path(), program);
        writeFile(autostart.location(), contents);

        QCOMPARE(autostart.setEnabled(true), std::nullopt);
        QVERIFY(autostart.enabled());
        const QStringList lines = entryText(autostart.location()).split(QLatin1Char('\n'));
        for (const QString& line : kept)
            QVERIFY2(lines.contains(line), qPrintable(line));
        for (const QString& line : gone)
            QVERIFY2(!lines.contains(line), qPrintable(line));
        // The program's own keys, once each, in the main group.
        const qsizetype mainGroupEnds = lines.indexOf(QStringLiteral("[Desktop Action Clean]"));
        const QStringList mainGroup = lines.mid(0, mainGroupEnds);
        const QStringList owned{QStringLiteral("Type=Application"),
                                QStringLiteral("Name=Kesto Orvelle"),
                                QStringLiteral("TryExec=%1").arg(program),
                                QStringLiteral("Exec=%1 --hidden").arg(program),
                                QStringLiteral("Icon=com.kestosoft.KestoOrvelle"),
                                QStringLiteral("X-GNOME-Autostart-enabled=true")};
        for (const QString& line : owned) {
            // The key is the text before the first `=`, with `=` added back. For example,
            // `Icon=com.kestosoft.KestoOrvelle` gives `Icon=`, which matches `Icon=` lines and no
            // longer key names.
            const QString key = line.section(QLatin1Char('='), 0, 0) + QLatin1Char('=');
            // Escaping makes the key match literally. Each owned key must occur exactly once in
            // the main group, with exactly the expected value.
            QCOMPARE(mainGroup.filter(
                         QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(key))),
                     QStringList{line});
        }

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

    // An entry that an earlier version wrote under the former desktop id
    // is carried over to the current one, on or off as it was, once the
    // program reads or changes the state; the desktop never runs both.
    void formerEntryIsCarriedOver_data()
    {
        QTest::addColumn<QByteArray>("former");
        QTest::addColumn<QByteArray>("current"); // empty: none
        QTest::addColumn<QString>("action");     // read, on or off
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("kept"); // in the current entry; empty: none left
        // The former entry carries the former desktop id in `Icon`; after carry-over it must name
        // the current id and the current program path.
        const QByteArray former = "[Desktop Entry]\nType=Application\nName=Kesto Orvelle\n"
                                  "Exec=/old/place/kesto-orvelle --hidden\n"
                                  "Icon=org.example.KestoOrvelle\nTerminal=false\n"
                                  "X-GNOME-Autostart-enabled=true\nX-GNOME-Autostart-Delay=5\n";
        // `%1` stands for the program path and is filled in at the check below.
        const QStringList carried = texts({"X-GNOME-Autostart-Delay=5", "Exec=%1 --hidden",
                                           "TryExec=%1", "Icon=com.kestosoft.KestoOrvelle"});
        QTest::newRow("on, read") << former << QByteArray() << "read" << true << carried;
        QTest::newRow("switched off, read")
            << former + "Hidden=true\n"
            << QByteArray() << "read" << false << carried + texts({"Hidden=true"});
        QTest::newRow("switched off, turned on") << former + "Hidden=true\n"
                                                 << QByteArray() << "on" << true << carried;
        // Turning off leaves no entry under either id.
        QTest::newRow("on, turned off")
            << former << QByteArray() << "off" << false << QStringList();
        // When both entries exist, the current one wins and keeps its own delay; the former one is
        // removed even though it says off.
        QTest::newRow("both there, read")
            << former + "Hidden=true\n"
            << QByteArray("[Desktop Entry]\nType=Application\nName=Kesto Orvelle\n"
                          "Exec=kesto-orvelle --hidden\nX-GNOME-Autostart-Delay=7\n")
            << "read" << true << texts({"X-GNOME-Autostart-Delay=7"});
    }

    void formerEntryIsCarriedOver()
    {
        QFETCH(QByteArray, former);
        QFETCH(QByteArray, current);
        QFETCH(QString, action);
        QFETCH(bool, enabled);
        QFETCH(QStringList, kept);
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("bin/kesto-orvelle"));
        makeProgram(program);
        const QString folder = dir.filePath(QStringLiteral("autostart"));
        QVERIFY(QDir().mkpath(folder));
        // The former desktop id's file sits in the same folder the object is given.
        const QString formerFile = folder + QStringLiteral("/org.example.KestoOrvelle.desktop");
        writeFile(formerFile, former);
        kesto::DesktopEntryAutostart autostart(folder, program);
        if (!current.isEmpty())
            writeFile(autostart.location(), current);

        // The `read` rows make no call that changes state; `enabled()` below is then the first
        // call that touches the entries.
        if (action != QStringLiteral("read"))
            QCOMPARE(autostart.setEnabled(action == QStringLiteral("on")), std::nullopt);
        QCOMPARE(autostart.enabled(), enabled);
        // After any action, reading included, the former file is gone.
        QVERIFY(!QFile::exists(formerFile));
        QCOMPARE(QFile::exists(autostart.location()), !kept.isEmpty());
        const QStringList lines = entryText(autostart.location()).split(QLatin1Char('\n'));
        for (const QString& pattern : kept) {
            // Only patterns with a placeholder get the path; the others are compared as written.
            const QString line =
                pattern.contains(QStringLiteral("%1")) ? pattern.arg(program) : pattern;
            QVERIFY2(lines.contains(line), qPrintable(line));
        }
        // The folder ends up holding exactly the current entry, or nothing at all, so the desktop
        // never finds two entries.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), kept.isEmpty() ? 0 : 1);
    }

    void offRemovesTheEntry()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("bin/kesto-orvelle"));
        makeProgram(program);
        kesto::DesktopEntryAutostart autostart(dir.filePath(QStringLiteral("autostart")), program);
        // Turning off with no entry present still reports success.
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
        // Only keys in the main `[Desktop Entry]` group count, so a `Hidden` key in an action
        // group does not switch the entry off.
        QTest::newRow("Hidden in another group") << head + "[Desktop Action x]\nHidden=true\n"
                                                 << true;
        QTest::newRow("its program is there") << head + "TryExec=/bin/sh\n" << true;
        // A bare `TryExec` name is looked up on PATH, as `sh` is.
        QTest::newRow("its program is on the PATH") << head + "TryExec=sh\n" << true;
        QTest::newRow("its program is gone") << head + "TryExec=/nonexistent/kesto-orvelle\n"
                                             << false;
        QTest::newRow("its program is on no PATH") << head + "TryExec=kesto-orvelle-that-is-gone\n"
                                                   << false;
        // An entry without `Exec` reads as off, and so does an empty file.
        QTest::newRow("no Exec") << QByteArray("[Desktop Entry]\nType=Application\n") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void entryTheDesktopSkipsReadsAsOff()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, enabled);
        QTemporaryDir dir;
        // Each row's file is written straight into the temporary folder, so the state comes from
        // what that file holds.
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
        // A regular file sits where the autostart folder must go, so creating that folder fails.
        writeFile(dir.filePath(QStringLiteral("autostart")), "not a folder");
        kesto::DesktopEntryAutostart blocked(dir.filePath(QStringLiteral("autostart")),
                                             QStringLiteral("/usr/bin/kesto-orvelle"));
        const auto cause = blocked.setEnabled(true);
        QVERIFY(cause);
        // The cause must name the blocked folder's path.
        QVERIFY2(cause->contains(dir.filePath(QStringLiteral("autostart"))), qPrintable(*cause));
        QVERIFY(!blocked.enabled());

        kesto::DesktopEntryAutostart stuck(dir.filePath(QStringLiteral("stuck")),
                                           QStringLiteral("/usr/bin/kesto-orvelle"));
        // A non-empty folder occupies the entry's own path, so removing that path fails and the
        // cause starts with `cannot remove `.
        QVERIFY(QDir().mkpath(stuck.location() + QStringLiteral("/inside")));
        const auto removal = stuck.setEnabled(false);
        QVERIFY(removal);
        QVERIFY2(removal->startsWith(QStringLiteral("cannot remove ")), qPrintable(*removal));
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
