// The command line: what each option prints, and with what exit status.
// Cleans run on the scripted engine, so figures and pauses are exact.

#include "app/command_line.h"
#include "fakes/fake_memory.h"
#include "settings/settings_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What one run gives back: the exit status and the text written to standard output and to standard
// error.
struct Answer
{
    // Starts at -1, outside the 0, 1 and 2 the tests expect, so a status that was never set would
    // show.
    int status = -1;
    QString out;
    QString err;
};

// Runs a command line against a scripted probe and claim, so cleans give exact figures and record
// each claim's size, mode and start time.
class CommandLineRun
{
public:
    // Points the scripted claim at this run's probe, as the controller test's bench does.
    CommandLineRun() { claim.machine = &probe; }

    Answer run(QStringList options)
    {
        // parse takes the full argument list with the program name first; the tests give only the
        // options.
        options.prepend(QStringLiteral("kesto-orvelle"));
        kesto::CommandLine commandLine;
        const auto request = commandLine.parse(options);
        Answer answer;
        QTextStream out(&answer.out);
        QTextStream err(&answer.err);
        answer.status =
            kesto::answerWithoutWindow(commandLine, request, {{probe, claim}, kPauseMs}, out, err);
        return answer;
    }

    // Whether the claim numbered `claimIndex` (0 the first) began at least
    // a pause after the one before it (in whole milliseconds, so one less).
    bool pausedBeforeClaim(std::size_t claimIndex) const
    {
        // Start times are whole milliseconds, so a 100 ms pause may show as 99, hence kPauseMs −
        // 1. claimIndex must be at least 1: with 0, claimIndex − 1 wraps round and at() throws
        // std::out_of_range.
        return claim.startedAtMs.at(claimIndex) - claim.startedAtMs.at(claimIndex - 1) >=
               kPauseMs - 1;
    }

    // The pause given to answerWithoutWindow between passes, and the smallest gap
    // pausedBeforeClaim accepts.
    static constexpr int kPauseMs = 100;
    fakes::ScriptedProbe probe;
    fakes::ScriptedClaim claim;
};

// Takes nothing: as a full disk does.
class FullDevice : public QIODevice
{
protected:
    // Both return -1, the QIODevice sign of an error, so every write made through a QTextStream
    // fails.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64) override { return -1; }
};

QStringList lines(const QString& text)
{
    // SkipEmptyParts drops the empty piece after a final newline: "a\nb\n" gives {"a", "b"}.
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // As the program names itself; the version line gives the name
        // people read.
        QCoreApplication::setApplicationName(QStringLiteral("kesto-orvelle"));
        // The version test expects this as the first line of its output: "Kesto Orvelle 1.0.1".
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.1"));
    }

    void whatEachCommandLineAsksFor_data()
    {
        using Action = kesto::CommandLineRequest::Action;
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<Action>("action");
        // Passes is 1 in every row that does not set it, error rows included.
        QTest::addColumn<int>("passes");

        QTest::newRow("nothing: the window") << QStringList{} << Action::ShowWindow << 1;
        // An option the toolkit knows is accepted and leads to the window.
        QTest::newRow("toolkit option: the window")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")}
            << Action::ShowWindow << 1;
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << Action::Help << 1;
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << Action::Help << 1;
        QTest::newRow("-? is help") << QStringList{QStringLiteral("-?")} << Action::Help << 1;
        QTest::newRow("-v is the version")
            << QStringList{QStringLiteral("-v")} << Action::Version << 1;
        // Refused, so --help is the only listing of options.
        QTest::newRow("--help-all is not offered")
            << QStringList{QStringLiteral("--help-all")} << Action::Error << 1;
        // The long options are not accepted with a single dash, whether before or after toolkit
        // options.
        QTest::newRow("-clean is not --clean")
            << QStringList{QStringLiteral("-clean")} << Action::Error << 1;
        QTest::newRow("-help is not --help")
            << QStringList{QStringLiteral("-help")} << Action::Error << 1;
        QTest::newRow("-clean after a toolkit option")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"),
                           QStringLiteral("-clean")}
            << Action::Error << 1;
        QTest::newRow("-clean-below=5 is not --clean-below")
            << QStringList{QStringLiteral("-clean-below=5")} << Action::Error << 1;
        // -fusion is taken as the value of -style, not as an unknown option.
        QTest::newRow("a toolkit option's value is no option")
            << QStringList{QStringLiteral("-style"), QStringLiteral("-fusion")}
            << Action::ShowWindow << 1;
        // After --, -clean is a plain argument, and a plain argument is an error.
        QTest::newRow("after --, nothing is an option")
            << QStringList{QStringLiteral("--"), QStringLiteral("-clean")} << Action::Error << 1;
        QTest::newRow("--version")
            << QStringList{QStringLiteral("--version")} << Action::Version << 1;
        QTest::newRow("--clean") << QStringList{QStringLiteral("--clean")} << Action::Clean << 1;
        QTest::newRow("--clean --passes 3")
            << QStringList{QStringLiteral("--clean"), QStringLiteral("--passes"),
                           QStringLiteral("3")}
            << Action::Clean << 3;
        // The options may come in either order; 99 is the largest pass count accepted.
        QTest::newRow("--passes=99 --clean")
            << QStringList{QStringLiteral("--passes=99"), QStringLiteral("--clean")}
            << Action::Clean << 99;
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--bogus")} << Action::Error << 1;
        QTest::newRow("a stray argument")
            << QStringList{QStringLiteral("clean")} << Action::Error << 1;
        QTest::newRow("--version with a stray argument")
            << QStringList{QStringLiteral("--version"), QStringLiteral("extra")} << Action::Error
            << 1;
        // A stray argument is an error even when it comes before --help.
        QTest::newRow("--help with a stray argument")
            << QStringList{QStringLiteral("extra"), QStringLiteral("--help")} << Action::Error << 1;
        QTest::newRow("--passes without --clean")
            << QStringList{QStringLiteral("--passes"), QStringLiteral("2")} << Action::Error << 1;
        // The pass count must be a whole number from 1 to 99: 0, 100, text and a missing value are
        // all refused.
        QTest::newRow("--passes 0")
            << QStringList{QStringLiteral("--clean"), QStringLiteral("--passes=0")} << Action::Error
            << 1;
        QTest::newRow("--passes 100")
            << QStringList{QStringLiteral("--clean"), QStringLiteral("--passes=100")}
            << Action::Error << 1;
        QTest::newRow("--passes not a number")
            << QStringList{QStringLiteral("--clean"), QStringLiteral("--passes=two")}
            << Action::Error << 1;
        QTest::newRow("--passes without its number")
            << QStringList{QStringLiteral("--clean"), QStringLiteral("--passes")} << Action::Error
            << 1;
    }

    void whatEachCommandLineAsksFor()
    {
        QFETCH(QStringList, options);
        QFETCH(kesto::CommandLineRequest::Action, action);
        QFETCH(int, passes);

        options.prepend(QStringLiteral("kesto-orvelle"));
        kesto::CommandLine commandLine;
        const auto request = commandLine.parse(options);
        QCOMPARE(request.action, action);
        QCOMPARE(request.passes, passes);
        // The error text is set exactly when the action is Error.
        QCOMPARE(request.error.isEmpty(), action != kesto::CommandLineRequest::Action::Error);
    }

    void cleanBelowAndHistory_data()
    {
        using Action = kesto::CommandLineRequest::Action;
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<Action>("action");
        // cleanBelow stays 0 and history false in every row where parsing fails.
        QTest::addColumn<int>("cleanBelow");
        QTest::addColumn<bool>("history");
        const auto below = [](const char* value) {
            return QStringList{QStringLiteral("--clean-below"), QString::fromLatin1(value)};
        };
        QTest::newRow("--clean-below 25") << below("25") << Action::StoreCleanBelow << 25 << false;
        QTest::newRow("--clean-below 90") << below("90") << Action::StoreCleanBelow << 90 << false;
        // 0 is accepted and turns the threshold off; 90 is the highest value allowed.
        QTest::newRow("--clean-below 0: off")
            << below("0") << Action::StoreCleanBelow << 0 << false;
        QTest::newRow("--clean-below 91") << below("91") << Action::Error << 0 << false;
        QTest::newRow("--clean-below -1") << below("-1") << Action::Error << 0 << false;
        // Only whole numbers are accepted, so 12.5 is refused.
        QTest::newRow("--clean-below 12.5") << below("12.5") << Action::Error << 0 << false;
        QTest::newRow("--clean-below lots") << below("lots") << Action::Error << 0 << false;
        // Storing a threshold cannot be combined with a clean.
        QTest::newRow("--clean-below with --clean")
            << (below("20") << QStringLiteral("--clean")) << Action::Error << 0 << false;
        // --history still opens the window, with the history flag set.
        QTest::newRow("--history")
            << QStringList{QStringLiteral("--history")} << Action::ShowWindow << 0 << true;
        QTest::newRow("--history with --clean")
            << QStringList{QStringLiteral("--history"), QStringLiteral("--clean")} << Action::Error
            << 0 << false;
    }

    void cleanBelowAndHistory()
    {
        QFETCH(QStringList, options);
        QFETCH(kesto::CommandLineRequest::Action, action);
        QFETCH(int, cleanBelow);
        QFETCH(bool, history);

        options.prepend(QStringLiteral("kesto-orvelle"));
        kesto::CommandLine commandLine;
        const auto request = commandLine.parse(options);
        QCOMPARE(request.action, action);
        QCOMPARE(request.cleanBelow, cleanBelow);
        QCOMPARE(request.history, history);
    }

    void sessionOptions_data()
    {
        using Action = kesto::CommandLineRequest::Action;
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("value"); // what the request carries
        const auto with = [](const char* option, const char* value) {
            return QStringList{QString::fromLatin1(option), QString::fromLatin1(value)};
        };
        QTest::newRow("--clean-every 30")
            << with("--clean-every", "30") << Action::StoreCleanEvery << "30";
        // 0 turns timed cleaning off; 1440, a day in minutes, is the highest value allowed.
        QTest::newRow("--clean-every 0: off")
            << with("--clean-every", "0") << Action::StoreCleanEvery << "0";
        QTest::newRow("--clean-every 1440")
            << with("--clean-every", "1440") << Action::StoreCleanEvery << "1440";
        QTest::newRow("--clean-every 1441") << with("--clean-every", "1441") << Action::Error << "";
        QTest::newRow("--clean-every -5") << with("--clean-every", "-5") << Action::Error << "";
        QTest::newRow("--clean-every soon") << with("--clean-every", "soon") << Action::Error << "";
        // The key combination comes back normalised: ctrl+alt+m becomes Ctrl+Alt+M.
        QTest::newRow("--hotkey ctrl+alt+m")
            << with("--hotkey", "ctrl+alt+m") << Action::StoreHotkey << "Ctrl+Alt+M";
        // An empty value stores no hotkey.
        QTest::newRow("--hotkey '': none") << with("--hotkey", "") << Action::StoreHotkey << "";
        // A key without modifiers is refused, and so is a key name the parser does not know.
        QTest::newRow("--hotkey M") << with("--hotkey", "M") << Action::Error << "";
        QTest::newRow("--hotkey Ctrl+Alt+Banana")
            << with("--hotkey", "Ctrl+Alt+Banana") << Action::Error << "";
        QTest::newRow("--autostart on")
            << with("--autostart", "on") << Action::SetAutostart << "on";
        QTest::newRow("--autostart off")
            << with("--autostart", "off") << Action::SetAutostart << "off";
        // Only on and off are accepted.
        QTest::newRow("--autostart yes") << with("--autostart", "yes") << Action::Error << "";
        // --hidden still starts the window, hidden; it may go with --history but not with --clean.
        QTest::newRow("--hidden") << QStringList{QStringLiteral("--hidden")} << Action::ShowWindow
                                  << "hidden";
        QTest::newRow("--hidden --history")
            << QStringList{QStringLiteral("--hidden"), QStringLiteral("--history")}
            << Action::ShowWindow << "hidden";
        QTest::newRow("--hidden --clean")
            << QStringList{QStringLiteral("--hidden"), QStringLiteral("--clean")} << Action::Error
            << "";
        // One run stores at most one setting, so any two storing options are refused together.
        QTest::newRow("two storing options")
            << (with("--clean-every", "30")
                << QStringLiteral("--autostart") << QStringLiteral("on"))
            << Action::Error << "";
        QTest::newRow("--hotkey with --clean-below")
            << (with("--hotkey", "Ctrl+Alt+M")
                << QStringLiteral("--clean-below") << QStringLiteral("20"))
            << Action::Error << "";
    }

    void sessionOptions()
    {
        using Action = kesto::CommandLineRequest::Action;
        QFETCH(QStringList, options);
        QFETCH(Action, action);
        QFETCH(QString, value);

        options.prepend(QStringLiteral("kesto-orvelle"));
        kesto::CommandLine commandLine;
        const auto request = commandLine.parse(options);
        QCOMPARE(request.action, action);
        QCOMPARE(request.error.isEmpty(), action != Action::Error);
        // Each action carries its value in its own field; error rows check only the error text
        // above.
        switch (action) {
        case Action::StoreCleanEvery:
            QCOMPARE(QString::number(request.cleanEvery), value);
            break;
        case Action::StoreHotkey:
            QCOMPARE(request.hotkey, value);
            break;
        case Action::SetAutostart:
            QCOMPARE(request.autostart, value == QStringLiteral("on"));
            break;
        case Action::ShowWindow:
            // For window rows, the value column is "hidden" when the window should start hidden.
            QCOMPARE(request.hidden, value == QStringLiteral("hidden"));
            break;
        default:
            break;
        }
    }

    // Each value replaces the one stored before.
    void aValueIsStoredAsText_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::newRow("clean below") << "--clean-below"
                                     << "20"
                                     << "CleanBelow"
                                     << "20";
        QTest::newRow("clean every") << "--clean-every"
                                     << "45"
                                     << "CleanEvery"
                                     << "45";
        // Meta is the toolkit's name for the super key, so super+F9 is stored as Meta+F9.
        QTest::newRow("hotkey") << "--hotkey"
                                << "super+F9"
                                << "Hotkey"
                                << "Meta+F9";
        // An empty hotkey is stored as empty text and replaces Ctrl+F1.
        QTest::newRow("hotkey off") << "--hotkey"
                                    << ""
                                    << "Hotkey"
                                    << "";
    }

    void aValueIsStoredAsText()
    {
        QFETCH(QString, option);
        QFETCH(QString, value);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QTemporaryDir dir;
        settings::SettingsStore store(dir.filePath(QStringLiteral("Kesto Soft.conf")));
        // Values are stored first, so each row shows its option replacing a stored value rather
        // than writing a new key.
        store.save(QStringLiteral("CleanBelow"), QStringLiteral("10"));
        store.save(QStringLiteral("CleanEvery"), QStringLiteral("15"));
        store.save(QStringLiteral("Hotkey"), QStringLiteral("Ctrl+F1"));
        kesto::CommandLine commandLine;
        const auto request = commandLine.parse({QStringLiteral("kesto-orvelle"), option, value});
        QString errors;
        QTextStream err(&errors);
        // Status 0, and nothing is written to standard error, once the value is stored.
        QCOMPARE(kesto::answerStoreSetting(request, store, err), 0);
        QCOMPARE(store.get(key), stored);
        QCOMPARE(errors, QString());
    }

    void aShareThatCannotBeStoredFails()
    {
        QTemporaryDir dir;
        // A folder where the settings file should be cannot be written.
        const QString file = dir.filePath(QStringLiteral("Kesto Soft.conf"));
        // A directory takes the file's path, so the store has nowhere to write.
        QVERIFY(QDir().mkdir(file));
        settings::SettingsStore store(file);
        kesto::CommandLine commandLine;
        const auto request =
            commandLine.parse({QStringLiteral("kesto-orvelle"), QStringLiteral("--clean-below"),
                               QStringLiteral("20")});
        QString errors;
        QTextStream err(&errors);
        // Status 1, and the message names both the option and the file.
        QCOMPARE(kesto::answerStoreSetting(request, store, err), 1);
        QCOMPARE(errors, QStringLiteral("kesto-orvelle: --clean-below could not be stored in ") +
                             file + QLatin1Char('\n'));
    }

    void helpListsTheOptionsAndExitsZero()
    {
        CommandLineRun run;
        const Answer answer = run.run({QStringLiteral("--help")});
        QCOMPARE(answer.status, 0);
        QVERIFY(answer.err.isEmpty());
        QVERIFY(answer.out.contains(QStringLiteral("--clean")));
        QVERIFY(answer.out.contains(QStringLiteral("--passes <n>")));
        QVERIFY(answer.out.contains(QStringLiteral("--version")));
        QVERIFY(answer.out.contains(QStringLiteral("--clean-below <n>")));
        QVERIFY(answer.out.contains(QStringLiteral("--history")));
        // The toolkit's own options work but are not offered.
        QVERIFY(!answer.out.contains(QStringLiteral("-platform")));
        // Help runs no clean: not one claim was made.
        QVERIFY(run.claim.sizes.empty());
    }

    void versionPrintsNameAndVersion()
    {
        CommandLineRun run;
        const Answer answer = run.run({QStringLiteral("--version")});
        QCOMPARE(answer.status, 0);
        // The name and version first, then the copyright and the licence.
        QCOMPARE(answer.out.section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("Kesto Orvelle 1.0.1"));
        // section(…, 1) takes everything after the first line, down to the final newline.
        QCOMPARE(answer.out.section(QLatin1Char('\n'), 1),
                 QStringLiteral("Copyright (C) 2026 Kesto Soft. All rights reserved.\n"
                                "License: proprietary. This program may be used and copied as "
                                "delivered.\n"
                                "There is NO WARRANTY, to the extent permitted by applicable "
                                "law.\n"));
        QVERIFY(answer.err.isEmpty());
    }

    void anErrorIsOneLineThenWhereToLook_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("error");

        QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")}
                                        << QStringLiteral("kesto-orvelle: Unknown option 'bogus'.");
        QTest::newRow("bad passes")
            << QStringList{QStringLiteral("--clean"), QStringLiteral("--passes=0")}
            << QStringLiteral(
                   "kesto-orvelle: --passes wants a whole number from 1 to 99, not '0'.");
        // --gentle is accepted only together with --clean.
        QTest::newRow("gentle without clean")
            << QStringList{QStringLiteral("--gentle")}
            << QStringLiteral("kesto-orvelle: --gentle is only used with --clean.");
        // A single-dash form of a long option is quoted with its dash, and the long form is
        // suggested.
        QTest::newRow("-clean")
            << QStringList{QStringLiteral("-clean")}
            << QStringLiteral("kesto-orvelle: Unknown option '-clean'; did you mean '--clean'?");
        // The -clean error is the one reported, not a complaint about --passes without --clean.
        QTest::newRow("-clean with --passes")
            << QStringList{QStringLiteral("-clean"), QStringLiteral("--passes"),
                           QStringLiteral("2")}
            << QStringLiteral("kesto-orvelle: Unknown option '-clean'; did you mean '--clean'?");
        QTest::newRow("-bogus") << QStringList{QStringLiteral("-bogus")}
                                << QStringLiteral("kesto-orvelle: Unknown option '-bogus'.");
        QTest::newRow("--help-all") << QStringList{QStringLiteral("--help-all")}
                                    << QStringLiteral("kesto-orvelle: Unknown option 'help-all'.");
        QTest::newRow("--version extra")
            << QStringList{QStringLiteral("--version"), QStringLiteral("extra")}
            << QStringLiteral("kesto-orvelle: Unexpected argument 'extra'.");
        QTest::newRow("-v extra") << QStringList{QStringLiteral("-v"), QStringLiteral("extra")}
                                  << QStringLiteral("kesto-orvelle: Unexpected argument 'extra'.");
        QTest::newRow("--help extra")
            << QStringList{QStringLiteral("--help"), QStringLiteral("extra")}
            << QStringLiteral("kesto-orvelle: Unexpected argument 'extra'.");
    }

    void anErrorIsOneLineThenWhereToLook()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, error);

        CommandLineRun run;
        const Answer answer = run.run(options);
        // Each of these usage errors exits 2, while a clean that cannot be made exits 1.
        QCOMPARE(answer.status, 2);
        QVERIFY(answer.out.isEmpty());
        // Exactly two lines: the error, then the pointer to --help.
        QCOMPARE(lines(answer.err),
                 (QStringList{error, QStringLiteral("Try 'kesto-orvelle --help'")}));
        QVERIFY(run.claim.sizes.empty());
    }

    // The test program's own path is not what the user typed: the usage
    // line names the program whatever path started it.
    void theUsageLineNamesTheProgram()
    {
        CommandLineRun run;
        const Answer answer = run.run({QStringLiteral("--help")});
        QCOMPARE(lines(answer.out).value(0), QStringLiteral("Usage: kesto-orvelle [options]"));
    }

    // Output that cannot be written (a full disk, /dev/full) fails the
    // command, with the cause on standard error.
    void whatCannotBeWrittenFails_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")};
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")};
        QTest::newRow("--clean") << QStringList{QStringLiteral("--clean")};
        QTest::newRow("--clean --passes 2")
            << QStringList{QStringLiteral("--clean"), QStringLiteral("--passes=2")};
    }

    void whatCannotBeWrittenFails()
    {
        QFETCH(QStringList, options);
        CommandLineRun run;
        // One reading of 1000 MiB, and claim gains for two passes of two claims each, so the clean
        // rows get as far as printing.
        run.probe.queueAvailableMiB({1000});
        run.claim.gainsMiB = {30, 0, 5, 0};
        options.prepend(QStringLiteral("kesto-orvelle"));
        kesto::CommandLine commandLine;
        const auto request = commandLine.parse(options);
        FullDevice full;
        full.open(QIODevice::WriteOnly);
        QTextStream out(&full);
        QString errors;
        QTextStream err(&errors);
        // Output goes to a device that refuses every write, while errors go to a string that
        // accepts them.
        const int status = kesto::answerWithoutWindow(
            commandLine, request, {{run.probe, run.claim}, CommandLineRun::kPauseMs}, out, err);
        // Status 1 for all four rows, help and version included, which otherwise exit 0.
        QCOMPARE(status, 1);
        // endsWith, because other lines may come before the write failure on standard error.
        QVERIFY2(
            errors.endsWith(QStringLiteral("kesto-orvelle: cannot write to standard output\n")),
            qPrintable(errors));
    }

    // The same clean as the button's: cycles repeat while they gain.
    void cleanPrintsTheMegabytesReleased()
    {
        CommandLineRun run;
        run.probe.queueAvailableMiB({1000});
        // Gains of 30, then 5, then 0, which ends the clean: 35 MB over three claims.
        run.claim.gainsMiB = {30, 5, 0};
        const Answer answer = run.run({QStringLiteral("--clean")});
        QCOMPARE(answer.status, 0);
        QCOMPARE(answer.out, QStringLiteral("35 MB of memory released\n"));
        QVERIFY(answer.err.isEmpty());
        // The first claim takes every available byte plus one, as in the memory tests.
        QCOMPARE(run.claim.sizes.front(), 1000 * fakes::MiB + 1);
        QCOMPARE(run.claim.sizes.size(), std::size_t(3));
    }

    // Where the system tells, a line says where the memory came from: the
    // file cache that went and what went to swap.
    void cleanSaysWhereTheMemoryCameFrom()
    {
        CommandLineRun run;
        run.probe.queueAvailableMiB({1000});
        // Before and after the clean: the file cache loses 500 − 220 = 280 MB, and swap gains 132
        // − 100 = 32 MB.
        run.probe.sourcesQueue = {kesto::MemorySources{500 * fakes::MiB, 100 * fakes::MiB},
                                  kesto::MemorySources{220 * fakes::MiB, 132 * fakes::MiB}};
        run.claim.gainsMiB = {312, 0};
        const Answer answer = run.run({QStringLiteral("--clean"), QStringLiteral("--gentle")});
        QCOMPARE(answer.status, 0);
        QCOMPARE(answer.out, QStringLiteral("312 MB of memory released\n"
                                            "From the file cache: 280 MB; moved to swap: 32 MB\n"));
        QCOMPARE(run.claim.modes.front(), kesto::ClaimMode::Gentle);
        // A gentle claim may go as far as the installed amount.
        QCOMPARE(run.claim.sizes.front(), run.probe.total);
    }

    // Another program took more memory during the clean than it freed.
    void aCleanThatLosesMemorySaysSo()
    {
        CommandLineRun run;
        run.probe.queueAvailableMiB({1000});
        // A single claim that loses 22 MB ends the clean at once.
        run.claim.gainsMiB = {-22};
        const Answer answer = run.run({QStringLiteral("--clean")});
        QCOMPARE(answer.status, 0);
        // The released figure is printed as 0, not −22, and the loss is reported on its own line.
        QCOMPARE(answer.out, QStringLiteral("0 MB of memory released\n"
                                            "Available memory fell by 22 MB during the clean.\n"));
    }

    void aPassThatLosesMemoryCountsAsNothing()
    {
        CommandLineRun run;
        run.probe.queueAvailableMiB({1000});
        run.claim.gainsMiB = {30, 0, -7};
        const Answer answer = run.run({QStringLiteral("--clean"), QStringLiteral("--passes=2")});
        QCOMPARE(answer.status, 0);
        // The losing pass prints 0 plus its loss line, and the total counts that pass as 0, giving
        // 30 rather than 23.
        QCOMPARE(lines(answer.out),
                 (QStringList{QStringLiteral("Pass 1 of 2: 30 MB of memory released"),
                              QStringLiteral("Pass 2 of 2: 0 MB of memory released"),
                              QStringLiteral("Available memory fell by 7 MB during the clean."),
                              QStringLiteral("Total: 30 MB of memory released")}));
    }

    void aCleanThatCannotBeMadeFailsWithItsCause_data()
    {
        QTest::addColumn<bool>("probeFails");
        QTest::addColumn<QString>("error");
        QTest::newRow("no helper")
            << false
            << QStringLiteral("kesto-orvelle: the clean could not be made: "
                              "the claim helper is not found (looked for /x)");
        QTest::newRow("memory unreadable")
            << true
            << QStringLiteral("kesto-orvelle: the clean could not be made: the memory figures "
                              "could not be read");
    }

    void aCleanThatCannotBeMadeFailsWithItsCause()
    {
        QFETCH(bool, probeFails);
        QFETCH(QString, error);
        CommandLineRun run;
        // Either the first reading fails or the first claim does, so no cycle completes.
        if (probeFails)
            run.probe.queueAvailableMiB({std::nullopt});
        else
            run.claim.failOnClaim = 1;
        const Answer answer = run.run({QStringLiteral("--clean")});
        // A clean that cannot be made exits 1, writes nothing to standard output and adds no
        // pointer to --help.
        QCOMPARE(answer.status, 1);
        QVERIFY(answer.out.isEmpty());
        QCOMPARE(lines(answer.err), QStringList{error});
    }

    // A claim the kernel cut short still freed memory: its gain is printed.
    void aCutShortClaimKeepsItsGain()
    {
        CommandLineRun run;
        run.probe.queueAvailableMiB({1000});
        // The second claim gains 12 and is cut short: 30 + 12 = 42, with no third claim.
        run.claim.gainsMiB = {30, 12};
        run.claim.cutShortOnClaim = 2;
        const Answer answer = run.run({QStringLiteral("--clean")});
        QCOMPARE(answer.status, 0);
        QCOMPARE(answer.out, QStringLiteral("42 MB of memory released\n"));
        QVERIFY(answer.err.isEmpty());
    }

    void passesArePausedAndTotalled()
    {
        CommandLineRun run;
        run.probe.queueAvailableMiB({1000});
        // Pass 1 claims twice (30, 0), pass 2 twice (5, 0) and pass 3 once (0): five claims.
        run.claim.gainsMiB = {30, 0, 5, 0, 0};
        const Answer answer =
            run.run({QStringLiteral("--clean"), QStringLiteral("--passes"), QStringLiteral("3")});
        QCOMPARE(answer.status, 0);
        QCOMPARE(lines(answer.out),
                 (QStringList{QStringLiteral("Pass 1 of 3: 30 MB of memory released"),
                              QStringLiteral("Pass 2 of 3: 5 MB of memory released"),
                              QStringLiteral("Pass 3 of 3: 0 MB of memory released"),
                              QStringLiteral("Total: 35 MB of memory released")}));
        QVERIFY(answer.err.isEmpty());
        // The pause comes between passes: before the first claim of the
        // second and third.
        QCOMPARE(run.claim.sizes.size(), std::size_t(5));
        QVERIFY(run.pausedBeforeClaim(2));
        QVERIFY(run.pausedBeforeClaim(4));
    }

    void aFailedPassEndsTheRun()
    {
        CommandLineRun run;
        run.probe.queueAvailableMiB({1000});
        // Pass 1 gains 12 and then 0, over claims 1 and 2.
        run.claim.gainsMiB = {12, 0};
        run.claim.failOnClaim = 3; // the first claim of the second pass
        const Answer answer = run.run({QStringLiteral("--clean"), QStringLiteral("--passes=4")});
        QCOMPARE(answer.status, 1);
        // Only pass 1's line is printed; no total follows a failed pass.
        QCOMPARE(lines(answer.out),
                 QStringList{QStringLiteral("Pass 1 of 4: 12 MB of memory released")});
        const QStringList err = lines(answer.err);
        QCOMPARE(err.size(), 1);
        QVERIFY(err[0].startsWith(
            QStringLiteral("kesto-orvelle: pass 2 of 4: the clean could not be made")));
        // No claim follows the failing one, so passes 3 and 4 never start.
        QCOMPARE(run.claim.sizes.size(), std::size_t(3));
        // The pause still came before the claim that failed.
        QVERIFY(run.pausedBeforeClaim(2));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
