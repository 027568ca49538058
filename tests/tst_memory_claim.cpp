#include "platform/claim_helper_location.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <csignal>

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

kesto::ClaimResult claimWith(const QString& helper, std::uint64_t bytes)
{
    return kesto::makeHelperMemoryClaim(helper.toStdString())->claimAndRelease(bytes);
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
                        QStringLiteral("ulimit -v 65536\nexec '%1' \"$1\"").arg(kHelper));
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
        QTest::newRow("two arguments") << QStringList{QStringLiteral("1"), QStringLiteral("2")};
    }

    void helperRefusesAnythingButAPositiveByteCount()
    {
        QFETCH(QStringList, arguments);
        QProcess helper;
        helper.start(kHelper, arguments);
        QVERIFY(helper.waitForFinished());
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 2);
        QVERIFY(helper.readAllStandardError().contains("usage: kesto-orvelle-claim BYTES"));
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
                 QStringLiteral("argc=2\narg1=12345\nenv=0\nfds=0,1,2\nstdin=/dev/null\n"));
    }

    // A helper that ended by a signal or could not claim in full was under
    // way; one that failed otherwise claimed nothing. Each says why.
    void helperOutcomes_data()
    {
        QTest::addColumn<QString>("scriptBody");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("cause");
        QTest::newRow("exit 0") << QStringLiteral("exit 0") << Outcome::Claimed << QString();
        QTest::newRow("exit 1") << QStringLiteral("exit 1") << Outcome::CutShort
                                << QStringLiteral("the machine could not give 1048576 bytes");
        QTest::newRow("killed by a signal") << QStringLiteral("kill -KILL $$") << Outcome::CutShort
                                            << QStringLiteral("helper ended by signal 9");
        QTest::newRow("exit 2") << QStringLiteral("exit 2") << Outcome::Failed
                                << QStringLiteral("helper failed");
    }

    void helperOutcomes()
    {
        QFETCH(QString, scriptBody);
        QFETCH(Outcome, outcome);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        const auto result = claimWith(writeScript(dir, QStringLiteral("helper"), scriptBody), MiB);
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(QString::fromStdString(result.cause), cause);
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

    // The program is asked to end while a helper that would never end on
    // its own works: the helper is ended and the application's loop returns.
    void endingTheProgramEndsTheHelper()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("pid"));
        const QString helper = writeScript(
            dir, QStringLiteral("helper"),
            QStringLiteral("echo $$ > '%1.new' && mv '%1.new' '%1' && exec sleep 100000")
                .arg(pidFile));

        kesto::ClaimResult result = kesto::ClaimResult::claimed();
        bool claimReturned = false;
        QTimer::singleShot(0, this, [&] {
            result = claimWith(helper, MiB);
            claimReturned = true;
        });
        QTimer askToEnd;
        connect(&askToEnd, &QTimer::timeout, this, [&] {
            if (QFileInfo::exists(pidFile))
                QCoreApplication::exit(0);
        });
        askToEnd.start(1);
        QCOMPARE(QCoreApplication::exec(), 0);

        QVERIFY(claimReturned);
        QCOMPARE(result.outcome, Outcome::CutShort);
        QCOMPARE(QString::fromStdString(result.cause), QStringLiteral("the program is ending"));
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const pid_t pid = file.readAll().trimmed().toInt();
        QVERIFY(pid > 0);
        // Ended and reaped: no such process any more.
        QCOMPARE(::kill(pid, 0), -1);
        QCOMPARE(errno, ESRCH);
    }

    // The helper waits until one of our timers has run, which it can only
    // do while the program waits for the helper.
    void timersKeepRunningWhileTheHelperWorks()
    {
        QTemporaryDir dir;
        const QByteArray fifo = dir.filePath(QStringLiteral("go")).toLocal8Bit();
        QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
        const QString helper =
            writeScript(dir, QStringLiteral("helper"),
                        QStringLiteral("read answer < '%1'\n[ \"$answer\" = go ]")
                            .arg(QString::fromLocal8Bit(fifo)));

        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] {
            ++ticks;
            // Fails with ENXIO until the helper is reading.
            const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                QCOMPARE(::write(writer, "go\n", 3), ssize_t{3});
                ::close(writer);
                timer.stop();
            }
        });
        timer.start(1);
        QVERIFY(claimed(claimWith(helper, MiB)));
        QVERIFY(ticks > 0);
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
