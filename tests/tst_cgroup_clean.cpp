// Runs a real, full clean inside a small memory control group of its own:
// the claim is then as large as everything the group has left, which is
// safe for the machine, and the figures must be the group's, not the
// machine's.

#include "platform/procfs_memory.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <optional>

#include <unistd.h>

namespace {

constexpr quint64 kLimit = 192ULL * 1024 * 1024;

bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

struct Figures
{
    quint64 total = 0;
    quint64 available = 0;
};

Figures figuresOn(const QStringList& lines, const QString& label)
{
    for (const QString& line : lines) {
        const QStringList words = line.split(QLatin1Char(' '));
        if (words.size() == 3 && words[0] == label)
            return {words[1].toULongLong(), words[2].toULongLong()};
    }
    return {};
}

} // namespace

class TestCgroupClean : public QObject
{
    Q_OBJECT

private:
    QString group_;
    QString procsFile_;
    QString limitFile_;
    bool v2_ = false;

    // The group's count of processes the out-of-memory killer ended.
    int oomKills() const
    {
        QFile file(group_ + (v2_ ? QStringLiteral("/memory.events")
                                 : QStringLiteral("/memory.oom_control")));
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith("oom_kill "))
                return line.mid(9).trimmed().toInt();
        return -1;
    }

    // The group's highest use so far, where the kernel keeps it.
    std::optional<quint64> peak() const
    {
        QFile file(group_ + (v2_ ? QStringLiteral("/memory.peak")
                                 : QStringLiteral("/memory.max_usage_in_bytes")));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll().trimmed().toULongLong();
    }

    // Starts `program` with `arguments` inside the group.
    void startInGroup(QProcess& process, const QString& program, const QStringList& arguments)
    {
        process.start(QStringLiteral("/bin/sh"),
                      QStringList{QStringLiteral("-c"),
                                  QStringLiteral("echo $$ > \"$1\" && shift && exec \"$@\""),
                                  QStringLiteral("sh"), procsFile_, program} +
                          arguments);
    }

private slots:
    void init()
    {
        if (geteuid() != 0)
            QSKIP("making a memory control group needs root");
        const auto cgroup = kesto::procfs::findMemoryCgroup(kesto::procfs::readWholeFile);
        if (!cgroup)
            QSKIP("no memory control group hierarchy is mounted");

        group_ = QString::fromStdString(cgroup->folder) +
                 QStringLiteral("/kesto-orvelle-test-%1").arg(QCoreApplication::applicationPid());
        if (!QDir().mkdir(group_))
            QSKIP("cannot make a memory control group here");
        v2_ = cgroup->version == kesto::procfs::CgroupVersion::V2;
        limitFile_ = group_ + (v2_ ? QStringLiteral("/memory.max")
                                   : QStringLiteral("/memory.limit_in_bytes"));
        if (!writeText(limitFile_, QByteArray::number(kLimit)))
            QSKIP("the memory controller is not available to a new group here");
        procsFile_ = group_ + QStringLiteral("/cgroup.procs");
    }

    void cleanup()
    {
        if (!group_.isEmpty())
            QDir().rmdir(group_);
        group_.clear();
    }

    void fullCleanInsideASmallGroup()
    {
        QTemporaryDir dir;
        QProcess cleaner;
        // The shell moves itself into the group, then becomes the cleaner.
        cleaner.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral("echo $$ > \"$1\" && shift && exec \"$@\""),
                       QStringLiteral("sh"), procsFile_, QStringLiteral(KESTO_CLEAN_IN_CGROUP),
                       QStringLiteral(KESTO_CLAIM_HELPER), dir.filePath(QStringLiteral("cache"))});
        QVERIFY(cleaner.waitForFinished(120'000));
        const QString output = QString::fromUtf8(cleaner.readAllStandardOutput());
        QCOMPARE(cleaner.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cleaner.exitCode(), 0);

        const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const Figures before = figuresOn(lines, QStringLiteral("before"));
        const Figures after = figuresOn(lines, QStringLiteral("after"));
        QCOMPARE(before.total, kLimit);
        QVERIFY2(before.available < kLimit, qPrintable(output));
        QCOMPARE(after.total, kLimit);

        // The claim is as large as all the room the group has left, yet only
        // the helper can be hurt by it: the cleaner lives on and reports. A
        // cycle after a gain claims the whole room again, where the group's
        // out-of-memory killer may end the helper; that cycle still counts,
        // so the figure is the rise in the group's room, whatever happened.
        const auto released = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
            return line.startsWith(QStringLiteral("released "));
        });
        QVERIFY2(released != lines.end(), qPrintable(output));
        bool isNumber = false;
        const int releasedMiB = released->mid(9).toInt(&isNumber);
        QVERIFY2(isNumber, qPrintable(output));
        const double riseMiB =
            (static_cast<double>(after.available) - static_cast<double>(before.available)) /
            (1024.0 * 1024.0);
        // The cleaner's own use of the group moves the room a little too;
        // under the sanitizers its runtime moves it by several megabytes.
#ifdef KESTO_SANITIZED
        constexpr double kSlackMiB = 12;
#else
        constexpr double kSlackMiB = 4;
#endif
        QVERIFY2(std::abs(releasedMiB - riseMiB) <= kSlackMiB, qPrintable(output));
        qInfo("%s", qPrintable(output.simplified()));
        QVERIFY2(after.available <= kLimit, qPrintable(output));
    }

    // The program's own command-line clean, without a display, in a group
    // whose room is partly taken by file cache: the claim pushes the cache
    // out, and the gain is printed even when the kernel cuts the last claim
    // short.
    void commandLineCleanInsideAGroupWithFileCache()
    {
        constexpr quint64 kGroupLimit = 512ULL * 1024 * 1024;
        QVERIFY(writeText(limitFile_, QByteArray::number(kGroupLimit)));
        QTemporaryDir dir;
        QProcess cleaner;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        cleaner.setProcessEnvironment(environment);
        // The shell moves itself into the group, fills 200 MB of file cache
        // there, then becomes the program.
        cleaner.start(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
             QStringLiteral("echo $$ > \"$1\" && dd if=/dev/zero of=\"$2\" bs=1M "
                            "count=200 conv=fdatasync 2>/dev/null && exec \"$3\" --clean"),
             QStringLiteral("sh"), procsFile_, dir.filePath(QStringLiteral("cache")),
             QStringLiteral(KESTO_PROGRAM)});
        QVERIFY(cleaner.waitForFinished(120'000));
        const QString out = QString::fromUtf8(cleaner.readAllStandardOutput());
        const QString err = QString::fromUtf8(cleaner.readAllStandardError());
        const QString both = out + err;
        QCOMPARE(cleaner.exitStatus(), QProcess::NormalExit);

        QCOMPARE(cleaner.exitCode(), 0);
        static const QRegularExpression figure(
            QStringLiteral("^([0-9]+) MB of memory released\n"
                           "From the file cache: ([0-9]+) MB; moved to swap: ([0-9]+) MB\n"
                           "(Available memory fell by [0-9]+ MB during the clean\\.\n)?$"));
        const auto match = figure.match(out);
        QVERIFY2(match.hasMatch(), qPrintable(both));
        QVERIFY2(err.isEmpty(), qPrintable(both));
#ifndef KESTO_SANITIZED
        // Under the sanitizers the program's own runtime takes a share of
        // the small group, and the kernel may end the claim before it has
        // pushed any cache out; as shipped, the cache goes.
        QVERIFY2(match.captured(1).toInt() > 0, qPrintable(both));
        // Most of the 200 MB came from the cache, and the group has no swap
        // to move anything to.
        QVERIFY2(match.captured(2).toInt() >= 100, qPrintable(both));
#endif
    }

    // Many cleans in a row by the whole program, its history window open,
    // beside a neighbour in the same small group: each claim stops a
    // margin short of the group's limit, so the out-of-memory killer never
    // runs, and the program and the neighbour live on. The claims still
    // take most of the group.
    void manyCleansNeverMeetTheOutOfMemoryKiller()
    {
#ifdef KESTO_SANITIZED
        constexpr quint64 kGroupLimit = 384ULL * 1024 * 1024;
#else
        constexpr quint64 kGroupLimit = 256ULL * 1024 * 1024;
#endif
        constexpr int kCleans = 30;
        QVERIFY(writeText(limitFile_, QByteArray::number(kGroupLimit)));
        if (!v2_)
            QVERIFY(writeText(group_ + QStringLiteral("/memory.max_usage_in_bytes"), "0"));
        QCOMPARE(oomKills(), 0);

        QProcess neighbour;
        startInGroup(neighbour, QStringLiteral(KESTO_HOLD_MEMORY), {QStringLiteral("32")});
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += neighbour.readAllStandardOutput()).contains("ready"),
                                 30'000);

        QTemporaryDir dir;
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
#ifdef KESTO_SANITIZED
        // The sanitizer's quarantine keeps up to 256 MB of freed memory in
        // the program, which would fill the small group by itself.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) +
                               QStringLiteral(":quarantine_size_mb=8"));
#endif
        program.setProcessEnvironment(environment);
        startInGroup(program, QStringLiteral(KESTO_PROGRAM_IN_CGROUP),
                     {QString::number(kCleans), dir.filePath(QStringLiteral("Kesto Soft.conf"))});
        const bool ended = program.waitForFinished(240'000);
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        const QString both = out + QString::fromUtf8(program.readAllStandardError());
        const int kills = oomKills();
        const bool neighbourAlive = neighbour.state() == QProcess::Running;
        const auto highest = peak();
        neighbour.kill();
        neighbour.waitForFinished();

        QVERIFY2(ended, qPrintable(both));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        static const QRegularExpression released(
            QStringLiteral("^clean [0-9]+: -?[0-9]+ MB of Memory Released!!!$"));
        const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), kCleans);
        for (const QString& line : lines)
            QVERIFY2(released.match(line).hasMatch(), qPrintable(both));
        QCOMPARE(kills, 0);
        QVERIFY(neighbourAlive);
        if (highest)
            QVERIFY2(*highest >= kGroupLimit * 8 / 10,
                     qPrintable(QStringLiteral("peak %1 of %2").arg(*highest).arg(kGroupLimit)));
        qInfo("peak use %llu of %llu bytes", static_cast<unsigned long long>(highest.value_or(0)),
              static_cast<unsigned long long>(kGroupLimit));
    }

    // The clean is made, but its figure cannot be written: that fails.
    void aCommandLineCleanWhoseFigureCannotBeWrittenFails()
    {
        QProcess cleaner;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        cleaner.setProcessEnvironment(environment);
        cleaner.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral("echo $$ > \"$1\" && exec \"$2\" --clean >/dev/full"),
                       QStringLiteral("sh"), procsFile_, QStringLiteral(KESTO_PROGRAM)});
        QVERIFY(cleaner.waitForFinished(120'000));
        const QString err = QString::fromUtf8(cleaner.readAllStandardError());
        QCOMPARE(cleaner.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cleaner.exitCode(), 1);
        QCOMPARE(err, QStringLiteral("kesto-orvelle: cannot write to standard output\n"));
    }
};

QTEST_GUILESS_MAIN(TestCgroupClean)
#include "tst_cgroup_clean.moc"
