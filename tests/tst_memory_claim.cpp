#include "app/command_line.h"
#include "fakes/fake_memory.h"
#include "memory/clean_controller.h"
#include "memory/modCleanUp.h"
#include "platform/claim_helper_location.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

const QString kHelper = QStringLiteral(KESTO_CLAIM_HELPER);

// Writes an executable shell script and returns its absolute path.
QString writeScript(const QTemporaryDir& dir, const QString& name, const QString& body)
{
    const QString path = dir.filePath(name);
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write(QByteArrayLiteral("#!/bin/sh\n") + body.toUtf8() + '\n');
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

using Outcome = kesto::ClaimResult::Outcome;

// How long the tests' claims may go without progress.
constexpr int kNoProgressMs = 300;

// A stand-in helper that writes its process id to `pidFile`, then runs
// `rest`: when it is ended, it is the process that must be gone.
QString recordingScript(const QTemporaryDir& dir, const QString& pidFile, const QString& rest)
{
    return writeScript(
        dir, QStringLiteral("helper"),
        QStringLiteral("echo $$ > '%1.new' && mv '%1.new' '%1'\n%2").arg(pidFile, rest));
}

// Ended and reaped: no such process any more.
bool processIsGone(const QString& pidFile)
{
    QFile file(pidFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const pid_t pid = file.readAll().trimmed().toInt();
    return pid > 0 && ::kill(pid, 0) == -1 && errno == ESRCH;
}

// Makes one claim and waits, with the event loop running, until it ends.
kesto::ClaimResult claimWith(const QString& helper, std::uint64_t bytes,
                             kesto::ClaimTimings timings = {})
{
    const auto claim = kesto::makeHelperMemoryClaim(helper.toStdString(), timings);
    std::optional<kesto::ClaimResult> result;
    claim->start(bytes, [&result](const kesto::ClaimResult& given) { result = given; });
    if (result)
        return kesto::ClaimResult::failed("answered too early", "answered from inside start()");
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, 60'000))
        return kesto::ClaimResult::failed("no answer", "the claim did not end");
    return *result;
}

bool claimed(const kesto::ClaimResult& result)
{
    return result.outcome == Outcome::Claimed;
}

} // namespace

class TestMemoryClaim : public QObject
{
    Q_OBJECT

private slots:
    void realSmallClaimSucceeds() { QVERIFY(claimed(claimWith(kHelper, 64 * MiB))); }

    // The helper runs out of address space; the program is not harmed. The
    // claim was under way, so it counts as cut short, not as never made.
    void claimTheMachineCannotSatisfyIsCutShort()
    {
        QTemporaryDir dir;
        const QString limited =
            writeScript(dir, QStringLiteral("limited"),
                        QStringLiteral("ulimit -v 65536\nexec '%1' \"$@\"").arg(kHelper));
        QCOMPARE(claimWith(limited, 256 * MiB).outcome, Outcome::CutShort);
        QVERIFY(claimed(claimWith(kHelper, MiB)));
    }

    void helperRefusesAnythingButAPositiveByteCount_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no argument") << QStringList{};
        QTest::newRow("empty") << QStringList{QString()};
        QTest::newRow("zero") << QStringList{QStringLiteral("0")};
        QTest::newRow("negative") << QStringList{QStringLiteral("-1")};
        QTest::newRow("plus sign") << QStringList{QStringLiteral("+1")};
        QTest::newRow("fraction") << QStringList{QStringLiteral("1.5")};
        QTest::newRow("trailing letters") << QStringList{QStringLiteral("12abc")};
        QTest::newRow("leading blank") << QStringList{QStringLiteral(" 12")};
        QTest::newRow("beyond 64 bits") << QStringList{QStringLiteral("99999999999999999999999")};
        QTest::newRow("parent not a number")
            << QStringList{QStringLiteral("1"), QStringLiteral("me")};
        QTest::newRow("parent zero") << QStringList{QStringLiteral("1"), QStringLiteral("0")};
        QTest::newRow("three arguments")
            << QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
        QTest::newRow("gentle alone") << QStringList{QStringLiteral("--gentle")};
        QTest::newRow("gentle after the size")
            << QStringList{QStringLiteral("1"), QStringLiteral("--gentle")};
        QTest::newRow("gentle and three arguments")
            << QStringList{QStringLiteral("--gentle"), QStringLiteral("1"), QStringLiteral("2"),
                           QStringLiteral("3")};
    }

    void helperRefusesAnythingButAPositiveByteCount()
    {
        QFETCH(QStringList, arguments);
        QProcess helper;
        helper.start(kHelper, arguments);
        QVERIFY(helper.waitForFinished());
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 2);
        QVERIFY(
            helper.readAllStandardError().contains("usage: kesto-orvelle-claim [--gentle] BYTES"));
    }

    // A helper whose program has ended before it could ask to end with it
    // has another parent by then: it claims nothing.
    void helperOfAProgramAlreadyGoneClaimsNothing()
    {
        QProcess helper;
        helper.start(kHelper, {QString::number(64 * MiB), QStringLiteral("1")});
        QVERIFY(helper.waitForFinished());
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 3);
    }

    void helperGetsOnlyTheSizeAndNoStrayDescriptors()
    {
        QFile::remove(QStringLiteral(KESTO_SPAWN_REPORT));
        // A descriptor of ours without close-on-exec must not reach the child.
        const int stray = ::open("/dev/null", O_RDONLY);
        QVERIFY(stray > 2);
        QVERIFY(claimed(claimWith(QStringLiteral(KESTO_SPAWN_REPORT_PROGRAM), 12345)));
        ::close(stray);

        QFile report(QStringLiteral(KESTO_SPAWN_REPORT));
        QVERIFY(report.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(report.readAll()),
                 QStringLiteral("argc=3\narg1=12345\narg2=%1\nenv=0\nfds=0,1,2\nstdin=/dev/null\n")
                     .arg(QCoreApplication::applicationPid()));
    }

    // A helper that the out-of-memory killer ended or that could not claim
    // in full was under way; one that failed otherwise, crash included,
    // says nothing about memory. Each says why, with the signal's name.
    void helperOutcomes_data()
    {
        QTest::addColumn<QString>("scriptBody");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("detail");
        QTest::newRow("exit 0") << QStringLiteral("exit 0") << Outcome::Claimed << QString()
                                << QString();
        QTest::newRow("exit 1") << QStringLiteral("exit 1") << Outcome::CutShort
                                << QStringLiteral("the machine could not give 1048576 bytes")
                                << QStringLiteral("(exit status 1)");
        QTest::newRow("killed as by the out-of-memory killer")
            << QStringLiteral("kill -KILL $$") << Outcome::CutShort
            << QStringLiteral("helper ended by signal 9") << QStringLiteral("signal 9 (SIGKILL)");
        QTest::newRow("crashed") << QStringLiteral("kill -SEGV $$") << Outcome::Failed
                                 << QStringLiteral("helper failed")
                                 << QStringLiteral("signal 11 (SIGSEGV)");
        QTest::newRow("ended by somebody else")
            << QStringLiteral("kill -TERM $$") << Outcome::Failed << QStringLiteral("helper failed")
            << QStringLiteral("signal 15 (SIGTERM)");
        QTest::newRow("exit 2") << QStringLiteral("exit 2") << Outcome::Failed
                                << QStringLiteral("helper failed")
                                << QStringLiteral("exit status 2");
    }

    void helperOutcomes()
    {
        QFETCH(QString, scriptBody);
        QFETCH(Outcome, outcome);
        QFETCH(QString, cause);
        QFETCH(QString, detail);
        QTemporaryDir dir;
        const auto result = claimWith(writeScript(dir, QStringLiteral("helper"), scriptBody), MiB);
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(QString::fromStdString(result.cause), cause);
        QVERIFY2(QString::fromStdString(result.detail).contains(detail), result.detail.c_str());
    }

    // A clean whose helper crashes before any gain fails as "helper
    // failed", and the signal is said on standard error.
    void aCrashedHelperFailsTheClean()
    {
        QTemporaryDir dir;
        const QString crashing =
            writeScript(dir, QStringLiteral("helper"), QStringLiteral("kill -SEGV $$"));
        const auto claim = kesto::makeHelperMemoryClaim(crashing.toStdString());
        fakes::ScriptedProbe probe;
        modCleanUp::MemoryCleaner cleaner({probe, *claim});
        std::optional<modCleanUp::CleanResult> result;
        connect(&cleaner, &modCleanUp::MemoryCleaner::finished, this,
                [&result](const modCleanUp::CleanResult& given) { result = given; });
        cleaner.start();
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30'000);
        QVERIFY(result->failed());
        QCOMPARE(result->cause(), QStringLiteral("helper failed"));
        QVERIFY(result->detail().contains(QStringLiteral("signal 11 (SIGSEGV)")));
    }

    void helperMustBeAnAbsolutePathThatExists_data()
    {
        QTest::addColumn<QString>("helper");
        QTest::newRow("bare name") << QStringLiteral("kesto-orvelle-claim");
        QTest::newRow("relative") << QStringLiteral("./kesto-orvelle-claim");
        QTest::newRow("absent") << QStringLiteral("/nonexistent/kesto-orvelle-claim");
    }

    void helperMustBeAnAbsolutePathThatExists()
    {
        QFETCH(QString, helper);
        const auto result = claimWith(helper, MiB);
        QCOMPARE(result.outcome, Outcome::Failed);
        QCOMPARE(QString::fromStdString(result.cause), QStringLiteral("helper could not start"));
        QVERIFY(QString::fromStdString(result.detail).contains(helper));
    }

    void noHelperAtAllSaysWhereItLooked()
    {
        const auto result = claimWith(QString(), MiB);
        QCOMPARE(result.outcome, Outcome::Failed);
        QCOMPARE(QString::fromStdString(result.cause), QStringLiteral("helper not found"));
    }

    // The program ends while a helper that would never end on its own
    // works: cancelling ends and reaps the helper at once, and tells
    // nothing.
    void cancellingEndsTheHelper()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("pid"));
        const QString helper = writeScript(
            dir, QStringLiteral("helper"),
            QStringLiteral("echo $$ > '%1.new' && mv '%1.new' '%1' && exec sleep 100000")
                .arg(pidFile));

        const auto claim = kesto::makeHelperMemoryClaim(helper.toStdString());
        bool told = false;
        claim->start(MiB, [&told](const kesto::ClaimResult&) { told = true; });
        QTRY_VERIFY(QFileInfo::exists(pidFile));
        claim->cancel();

        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const pid_t pid = file.readAll().trimmed().toInt();
        QVERIFY(pid > 0);
        // Ended and reaped: no such process any more.
        QCOMPARE(::kill(pid, 0), -1);
        QCOMPARE(errno, ESRCH);

        // Whatever the cancelled claim still had on its way was posted
        // before this marker, so it has been delivered once the marker is.
        bool marked = false;
        QTimer::singleShot(0, [&marked] { marked = true; });
        QTRY_VERIFY(marked);
        QVERIFY(!told);

        // A claim serves the next one.
        const QString quick = writeScript(dir, QStringLiteral("quick"), QStringLiteral("exit 0"));
        QVERIFY(claimed(claimWith(quick, MiB)));
    }

    // start() returns while the helper works: here the helper waits for a
    // word that the test can only send once start() has returned.
    void startReturnsWhileTheHelperWorks()
    {
        QTemporaryDir dir;
        const QByteArray fifo = dir.filePath(QStringLiteral("go")).toLocal8Bit();
        QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
        const QString helper =
            writeScript(dir, QStringLiteral("helper"),
                        QStringLiteral("read answer < '%1'\n[ \"$answer\" = go ]")
                            .arg(QString::fromLocal8Bit(fifo)));

        const auto claim = kesto::makeHelperMemoryClaim(helper.toStdString());
        std::optional<kesto::ClaimResult> result;
        claim->start(MiB, [&result](const kesto::ClaimResult& given) { result = given; });
        QVERIFY(!result);
        // Fails with ENXIO until the helper is reading.
        QVERIFY(QTest::qWaitFor([&] {
            const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (writer < 0)
                return false;
            const bool written = ::write(writer, "go\n", 3) == 3;
            ::close(writer);
            return written;
        }));
        QTRY_VERIFY(result.has_value());
        QVERIFY(claimed(*result));
    }

    // A helper that stops telling of progress is stuck: after the bound it
    // is ended and reaped, and the claim fails with the reason. One that
    // keeps committing runs for as long as it needs.
    void aClaimWithoutProgressIsEnded_data()
    {
        QTest::addColumn<QString>("rest");
        QTest::addColumn<Outcome>("outcome");
        QTest::newRow("silent") << QStringLiteral("exec sleep 3600") << Outcome::Failed;
        QTest::newRow("stops after a step")
            << QStringLiteral("echo committed 33554432\nexec sleep 3600") << Outcome::Failed;
        QTest::newRow("repeats the same figure")
            << QStringLiteral("while :; do echo committed 5; sleep 0.05; done") << Outcome::Failed;
        QTest::newRow("says something else")
            << QStringLiteral("while :; do echo working; sleep 0.05; done") << Outcome::Failed;
        // Three times the bound in all, a step every sixth of it.
        QTest::newRow("slow but steady")
            << QStringLiteral("for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18; do "
                              "echo committed $i; sleep 0.05; done")
            << Outcome::Claimed;
    }

    void aClaimWithoutProgressIsEnded()
    {
        QFETCH(QString, rest);
        QFETCH(Outcome, outcome);
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("pid"));
        const auto result = claimWith(recordingScript(dir, pidFile, rest), MiB, {kNoProgressMs});
        QCOMPARE(result.outcome, outcome);
        if (outcome == Outcome::Failed) {
            QCOMPARE(QString::fromStdString(result.cause),
                     QStringLiteral("helper made no progress"));
            QVERIFY2(QString::fromStdString(result.detail)
                         .endsWith(QStringLiteral(" made no progress for 300 ms and was ended")),
                     result.detail.c_str());
        }
        QVERIFY(processIsGone(pidFile));
    }

    // kesto-orvelle --clean with a stuck helper: it ends, with the cause on
    // standard error and status 1, and leaves no helper behind.
    void aStuckClaimFailsTheCommandLineClean()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("pid"));
        const QString helper = recordingScript(dir, pidFile, QStringLiteral("exec sleep 3600"));
        const auto claim = kesto::makeHelperMemoryClaim(helper.toStdString(), {kNoProgressMs});
        fakes::ScriptedProbe probe;
        kesto::CommandLine commandLine;
        const auto request =
            commandLine.parse({QStringLiteral("kesto-orvelle"), QStringLiteral("--clean")});
        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        const int status = kesto::answerWithoutWindow(commandLine, request, {{probe, *claim}, 100},
                                                      outStream, errStream);
        QCOMPARE(status, 1);
        QVERIFY(out.isEmpty());
        QCOMPARE(err, QStringLiteral("kesto-orvelle: the clean could not be made: the claim "
                                     "helper %1 made no progress for 300 ms and was ended\n")
                          .arg(helper));
        QVERIFY(processIsGone(pidFile));
    }

    // In the program, a stuck claim shows as a failed clean, and the clean
    // controls are free again: the next clean is made.
    void aStuckClaimFailsAndTheNextCleanIsMade()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("pid"));
        const QString once = dir.filePath(QStringLiteral("once"));
        const QString helper = recordingScript(
            dir, pidFile,
            QStringLiteral("[ -e '%1' ] && exit 0\ntouch '%1'\nexec sleep 3600").arg(once));
        const auto claim = kesto::makeHelperMemoryClaim(helper.toStdString(), {kNoProgressMs});
        fakes::ScriptedProbe probe;
        settings::AppSettingsRecord settings;
        kesto::CleanController controller({probe, *claim}, settings);
        QSignalSpy finished(&controller, &kesto::CleanController::cleanFinished);

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                 "^kesto-orvelle: clean failed: the claim helper .* made no "
                                 "progress for 300 ms and was ended$")));
        QCOMPARE(controller.requestClean(kesto::CleanOrigin::Hotkey), std::nullopt);
        QVERIFY(finished.wait(30'000));
        QCOMPARE(controller.state(), kesto::CleanController::State::Failed);
        QCOMPARE(controller.statusText(), QStringLiteral("Clean failed: helper made no progress"));
        QVERIFY(controller.cleanControlsEnabled());
        QVERIFY(processIsGone(pidFile));

        QCOMPARE(controller.requestClean(kesto::CleanOrigin::Hotkey), std::nullopt);
        QVERIFY(finished.wait(30'000));
        QCOMPARE(controller.state(), kesto::CleanController::State::Finished);
        QCOMPARE(controller.statusText(), QStringLiteral("0 MB of Memory Released!!!"));
    }

    void helperIsFoundBesideTheProgramOnly()
    {
        // The test binaries sit beside the helper in the build tree.
        QCOMPARE(QString::fromStdString(kesto::findClaimHelper()),
                 QDir::cleanPath(QFileInfo(kHelper).absoluteFilePath()));
    }
};

QTEST_GUILESS_MAIN(TestMemoryClaim)
#include "tst_memory_claim.moc"
