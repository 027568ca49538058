/*
 * Checks how memory figures are read from /proc/meminfo and from cgroup v1 and v2 files, without
 * touching the disk except in the last test. Every read goes through a FileReader, a callback from
 * a path to its text or nullopt. Files builds that callback from a path-to-text map with chained
 * with() calls. v1Machine and v2Machine supply meminfo, mountinfo and the process's cgroup line.
 * Each test then adds limit, usage and stat files for its own group folder and its parent folder,
 * and compares what readPhysicalMemory, readMemoryCounters, findMemoryCgroup or findCgroupRoom
 * return against figures worked out by hand.
 */
#include "platform/memory_counters.h"
#include "platform/procfs_memory.h"

#include <QTest>

#include <map>

using kesto::PhysicalMemory;
using namespace kesto::procfs;

namespace {

// quint64, as QTest's data columns want it.
constexpr quint64 KiB = 1024;
constexpr quint64 MiB = 1024 * KiB;
constexpr quint64 GiB = 1024 * MiB;

// MemTotal and MemAvailable give the expected figures; the other lines are not needed while
// MemAvailable is present.
const char* const kMeminfo = "MemTotal:       24683612 kB\n"
                             "MemFree:        23841420 kB\n"
                             "MemAvailable:   24246580 kB\n"
                             "Buffers:           10000 kB\n"
                             "Cached:           200000 kB\n"
                             "SwapTotal:             0 kB\n";

// Without MemAvailable, available is MemFree + Buffers + Cached: 300000 + 20000 + 100000 = 420000
// kB.
const char* const kMeminfoWithoutAvailable = "MemTotal:        1000000 kB\n"
                                             "MemFree:          300000 kB\n"
                                             "Buffers:           20000 kB\n"
                                             "Cached:           100000 kB\n";

// A machine on cgroup v1 like the ones we build on: v2 is mounted too, but
// only for other controllers.
const char* const kHybridMountinfo =
    "25 1 0:23 / /sys/fs/cgroup rw - tmpfs tmpfs rw,mode=755\n"
    "30 25 0:28 / /sys/fs/cgroup/memory rw,relatime shared:9 - cgroup cgroup rw,memory\n"
    "31 25 0:29 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "32 25 0:30 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

// The memory line's path /jobs/job1 under the v1 memory mount gives the folder
// /sys/fs/cgroup/memory/jobs/job1, with /sys/fs/cgroup/memory/jobs as its parent.
const char* const kHybridCgroup = "4:memory:/jobs/job1\n3:cpu:/\n0::/\n";

// A single cgroup2 mount, so a group's folder is /sys/fs/cgroup followed by its 0:: path.
const char* const kV2Mountinfo =
    "22 1 0:21 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";

// A map from path to text; with() overwrites an earlier text for the same path, and any path not
// in the map reads as unreadable (nullopt).
class Files
{
public:
    Files& with(const std::string& path, const std::string& text)
    {
        files_[path] = text;
        return *this;
    }

    FileReader reader() const
    {
        // The map is captured by copy, so with() calls made later do not change a reader already
        // handed out, and the reader may outlive the Files object.
        return [files = files_](const std::string& path) -> std::optional<std::string> {
            const auto found = files.find(path);
            if (found == files.end())
                return std::nullopt;
            return found->second;
        };
    }

private:
    std::map<std::string, std::string> files_;
};

Files v1Machine()
{
    return Files()
        .with("/proc/meminfo", kMeminfo)
        .with("/proc/self/mountinfo", kHybridMountinfo)
        .with("/proc/self/cgroup", kHybridCgroup);
}

// The group's path goes into the 0:: line, so its folder is /sys/fs/cgroup plus that path.
Files v2Machine(const std::string& path)
{
    return Files()
        .with("/proc/meminfo", kMeminfo)
        .with("/proc/self/mountinfo", kV2Mountinfo)
        .with("/proc/self/cgroup", "0::" + path + "\n");
}

} // namespace

class TestProcfsMemory : public QObject
{
    Q_OBJECT

private slots:
    void meminfoGivesTotalAndAvailable()
    {
        // Both figures come in kB and are compared in bytes: 24683612 kB is 24683612 * 1024 bytes.
        QCOMPARE(parseMeminfo(kMeminfo), (PhysicalMemory{24683612 * KiB, 24246580 * KiB}));
    }

    void meminfoWithoutAvailableAddsFreeBuffersAndCache()
    {
        QCOMPARE(parseMeminfo(kMeminfoWithoutAvailable),
                 (PhysicalMemory{1000000 * KiB, 420000 * KiB}));
    }

    void damagedMeminfoGivesNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("no total") << QStringLiteral("MemAvailable: 100 kB\n");
        QTest::newRow("total not a number") << QStringLiteral("MemTotal: lots kB\nMemFree: 1 kB\n");
        // Twenty digits is more than a 64-bit unsigned value can hold.
        QTest::newRow("total overflows")
            << QStringLiteral("MemTotal: 99999999999999999999 kB\nMemAvailable: 1 kB\n");
        // A total with neither MemAvailable nor MemFree, Buffers or Cached gives no available
        // figure.
        QTest::newRow("nothing about free memory") << QStringLiteral("MemTotal: 100 kB\n");
    }

    void damagedMeminfoGivesNothing()
    {
        QFETCH(QString, text);
        QVERIFY(!parseMeminfo(text.toStdString()).has_value());
    }

    void availableNeverExceedsTotal()
    {
        // A MemAvailable above MemTotal is clamped to the total.
        const auto memory = parseMeminfo("MemTotal: 100 kB\nMemAvailable: 200 kB\n");
        QCOMPARE(memory, (PhysicalMemory{100 * KiB, 100 * KiB}));
    }

    // The tightest limit wins, wherever it is in the hierarchy, and the
    // machine's own figures still cap a generous limit.
    void cgroupNarrowsTheFigures_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("limitHere");
        QTest::addColumn<QString>("usageHere");
        QTest::addColumn<QString>("limitAbove");
        QTest::addColumn<QString>("usageAbove");
        QTest::addColumn<quint64>("total");
        QTest::addColumn<quint64>("available");

        const quint64 machineTotal = 24683612 * KiB;
        const quint64 machineAvailable = 24246580 * KiB;
        const auto text = [](quint64 value) {
            return QString::number(value);
        };

        // Here the room is 512 - 100 = 412 MiB. The parent's limit is the same value that the "v1
        // unlimited" row uses for both levels, so it narrows nothing.
        QTest::newRow("v1 limit below the machine")
            << 1 << text(512 * MiB) << text(100 * MiB) << text(9223372036854771712ULL) << text(GiB)
            << 512 * MiB << 412 * MiB;
        QTest::newRow("v1 unlimited")
            << 1 << text(9223372036854771712ULL) << text(100 * MiB) << text(9223372036854771712ULL)
            << text(GiB) << machineTotal << machineAvailable;
        // The smallest limit sets the total (4 GiB here) and the smallest room sets available: the
        // parent has 8 - 7 = 1 GiB left, against 3 GiB here.
        QTest::newRow("v1 tighter room in the parent")
            << 1 << text(4 * GiB) << text(GiB) << text(8 * GiB) << text(7 * GiB) << 4 * GiB << GiB;
        // Usage of 300 MiB over a 256 MiB limit gives no room at all, not a negative one.
        QTest::newRow("v1 usage above the limit leaves no room")
            << 1 << text(256 * MiB) << text(300 * MiB) << text(9223372036854771712ULL) << text(GiB)
            << 256 * MiB << quint64{0};
        QTest::newRow("v2 limit below the machine")
            << 2 << text(2 * GiB) << text(GiB) << QStringLiteral("max") << text(3 * GiB) << 2 * GiB
            << GiB;
        // A trailing newline after "max" reads the same as plain "max".
        QTest::newRow("v2 max everywhere")
            << 2 << QStringLiteral("max\n") << text(GiB) << QStringLiteral("max\n") << text(3 * GiB)
            << machineTotal << machineAvailable;
        // The group has no limit of its own, so the parent gives both figures: a 6 GiB total and 6
        // - 5 = 1 GiB available.
        QTest::newRow("v2 limit only in the parent")
            << 2 << QStringLiteral("max") << text(GiB) << text(6 * GiB) << text(5 * GiB) << 6 * GiB
            << GiB;
    }

    void cgroupNarrowsTheFigures()
    {
        QFETCH(int, version);
        QFETCH(QString, limitHere);
        QFETCH(QString, usageHere);
        QFETCH(QString, limitAbove);
        QFETCH(QString, usageAbove);
        QFETCH(quint64, total);
        QFETCH(quint64, available);

        Files files;
        if (version == 1) {
            // v1 folders sit under the memory controller's mount: the group at jobs/job1 and its
            // parent at jobs.
            files = v1Machine()
                        .with("/sys/fs/cgroup/memory/jobs/job1/memory.limit_in_bytes",
                              limitHere.toStdString())
                        .with("/sys/fs/cgroup/memory/jobs/job1/memory.usage_in_bytes",
                              usageHere.toStdString())
                        .with("/sys/fs/cgroup/memory/jobs/memory.limit_in_bytes",
                              limitAbove.toStdString())
                        .with("/sys/fs/cgroup/memory/jobs/memory.usage_in_bytes",
                              usageAbove.toStdString());
        } else {
            // v2 folders sit directly under the single mount: app.scope and its parent user.slice.
            files =
                v2Machine("/user.slice/app.scope")
                    .with("/sys/fs/cgroup/user.slice/app.scope/memory.max", limitHere.toStdString())
                    .with("/sys/fs/cgroup/user.slice/app.scope/memory.current",
                          usageHere.toStdString())
                    .with("/sys/fs/cgroup/user.slice/memory.max", limitAbove.toStdString())
                    .with("/sys/fs/cgroup/user.slice/memory.current", usageAbove.toStdString());
        }
        QCOMPARE(readPhysicalMemory(files.reader()), (PhysicalMemory{total, available}));
    }

    // A claim may go a margin (16 MiB, or 1 % of a larger limit) short of
    // the tightest limit, counting the file cache as room; nested groups
    // each count. The figures a clean reports are the innermost group's.
    void theEdgeIsAMarginShortOfTheTightestLimit_data()
    {
        QTest::addColumn<int>("version");
        // limit, usage, active file, inactive file, swap; here and above.
        QTest::addColumn<QList<quint64>>("here");
        QTest::addColumn<QList<quint64>>("above");
        QTest::addColumn<quint64>("room");
        QTest::addColumn<quint64>("fileCache");
        const quint64 none = 0;
        // 512 - 400 + 60 + 40 - 16 = 196 MiB; 1 % of 512 MiB is under 16 MiB, so the margin is 16
        // MiB. The one-element "above" list writes no parent files.
        QTest::newRow("v1 room and cache here")
            << 1 << QList<quint64>{512 * MiB, 400 * MiB, 60 * MiB, 40 * MiB, 8 * MiB}
            << QList<quint64>{none} << 196 * MiB << 100 * MiB;
        // The parent gives 1024 - 1000 + 10 - 16 = 18 MiB, below this group's 196, while the file
        // cache is still this group's 100 MiB.
        QTest::newRow("v1 the parent is tighter")
            << 1 << QList<quint64>{512 * MiB, 400 * MiB, 60 * MiB, 40 * MiB, 0}
            << QList<quint64>{GiB, 1000 * MiB, 6 * MiB, 4 * MiB, 0} << 18 * MiB << 100 * MiB;
        // 256 - 250 + 9 - 16 = -1 MiB, held at 0.
        QTest::newRow("v1 at the edge")
            << 1 << QList<quint64>{256 * MiB, 250 * MiB, 5 * MiB, 4 * MiB, 0}
            << QList<quint64>{none} << quint64{0} << 9 * MiB;
        // 10 - 9 + 1 = 2 GiB, less 1 % of 10 GiB, because that margin is larger than 16 MiB.
        QTest::newRow("v2 a large group's margin is 1 %")
            << 2 << QList<quint64>{10 * GiB, 9 * GiB, GiB, 0, 0} << QList<quint64>{none}
            << quint64{2 * GiB - 10 * GiB / 100} << GiB;
        // The parent has 100 + 20 = 120 MiB less 1 % of 3 GiB, which is below this group's 1 GiB -
        // 16 MiB; the file cache is this group's 0.
        QTest::newRow("v2 the parent is tighter")
            << 2 << QList<quint64>{2 * GiB, GiB, 0, 0, 0}
            << QList<quint64>{3 * GiB, 3 * GiB - 100 * MiB, 20 * MiB, 0, 0}
            << quint64{120 * MiB - 3 * GiB / 100} << quint64{0};
        // The machine: MemAvailable less 1 % of MemTotal.
        QTest::newRow("no limit") << 2 << QList<quint64>{none} << QList<quint64>{none}
                                  << quint64{24246580 * KiB - 24683612 * KiB / 100} << quint64{0};
    }

    void theEdgeIsAMarginShortOfTheTightestLimit()
    {
        QFETCH(int, version);
        QFETCH(QList<quint64>, here);
        QFETCH(QList<quint64>, above);
        QFETCH(quint64, room);
        QFETCH(quint64, fileCache);
        const auto number = [](quint64 value) {
            return std::to_string(value) + "\n";
        };
        Files files = version == 1 ? v1Machine() : v2Machine("/user.slice/app.scope");
        const std::string hereFolder = version == 1 ? "/sys/fs/cgroup/memory/jobs/job1"
                                                    : "/sys/fs/cgroup/user.slice/app.scope";
        const std::string aboveFolder =
            version == 1 ? "/sys/fs/cgroup/memory/jobs" : "/sys/fs/cgroup/user.slice";
        // Lists shorter than five figures write no files, so that level has no limit.
        for (const auto& [folder, figures] : {std::pair{hereFolder, here}, {aboveFolder, above}}) {
            if (figures.size() < 5)
                continue;
            if (version == 1) {
                // The "cache 1" line is included so the check shows that the file cache is active
                // plus inactive file and not the cache line.
                files.with(folder + "/memory.limit_in_bytes", number(figures[0]))
                    .with(folder + "/memory.usage_in_bytes", number(figures[1]))
                    .with(folder + "/memory.stat",
                          "cache 1\ntotal_active_file " + std::to_string(figures[2]) +
                              "\ntotal_inactive_file " + std::to_string(figures[3]) +
                              "\ntotal_swap " + std::to_string(figures[4]) + "\n");
            } else {
                // v2 takes swap from memory.swap.current, not from memory.stat; the "anon" line is
                // not part of the file cache.
                files.with(folder + "/memory.max", number(figures[0]))
                    .with(folder + "/memory.current", number(figures[1]))
                    .with(folder + "/memory.stat",
                          "anon 5\nactive_file " + std::to_string(figures[2]) + "\ninactive_file " +
                              std::to_string(figures[3]) + "\n")
                    .with(folder + "/memory.swap.current", number(figures[4]));
            }
        }
        const auto counters = readMemoryCounters(files.reader());
        QVERIFY(counters);
        QCOMPARE(quint64{roomToTheEdge(*counters)}, room);
        QCOMPARE(quint64{counters->nearest().fileCache}, fileCache);
        // Swap is checked only when this group's figures were written.
        if (here.size() == 5)
            QCOMPARE(counters->nearest().swapped, std::optional<std::uint64_t>(here[4]));
    }

    void noCgroupLeavesTheMachineFigures()
    {
        // With no mountinfo or cgroup file, no group is found and the meminfo figures come back as
        // they are.
        const auto files = Files().with("/proc/meminfo", kMeminfo);
        QCOMPARE(readPhysicalMemory(files.reader()), parseMeminfo(kMeminfo));
    }

    void unreadableMeminfoGivesNothing()
    {
        // An empty map makes every file unreadable, meminfo included.
        QVERIFY(!readPhysicalMemory(Files().reader()).has_value());
    }

    // Inside a cgroup namespace the mount's root is our own group.
    void pathIsTakenRelativeToTheMountRoot()
    {
        // The mount root /machine/box is removed from the group path /machine/box/inner, so the
        // group's folder is /sys/fs/cgroup/inner. Its files hold 1 GiB and 512 MiB in bytes.
        const auto files =
            Files()
                .with("/proc/self/mountinfo",
                      "40 1 0:33 /machine/box /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n")
                .with("/proc/self/cgroup", "0::/machine/box/inner\n")
                .with("/sys/fs/cgroup/inner/memory.max", "1073741824\n")
                .with("/sys/fs/cgroup/inner/memory.current", "536870912\n");
        const auto cgroup = findMemoryCgroup(files.reader());
        QVERIFY(cgroup.has_value());
        QCOMPARE(cgroup->folder, std::string("/sys/fs/cgroup/inner"));
        QCOMPARE(findCgroupRoom(files.reader()), (CgroupRoom{GiB, 512 * MiB}));
    }

    void mountPointsWithBlanksAreUnescaped()
    {
        // In mountinfo a blank in a path is written as \040, and it has to be turned back into a
        // space.
        const auto files =
            Files()
                .with("/proc/self/mountinfo", "40 1 0:33 / /mnt/my\\040groups rw - cgroup2 c rw\n")
                .with("/proc/self/cgroup", "0::/a\n");
        const auto cgroup = findMemoryCgroup(files.reader());
        QVERIFY(cgroup.has_value());
        QCOMPARE(cgroup->folder, std::string("/mnt/my groups/a"));
    }

    void theRealMachineGivesSaneFigures()
    {
        // readWholeFile reads the real /proc, so this checks only relations that hold on any
        // machine.
        const auto memory = readPhysicalMemory(readWholeFile);
        QVERIFY(memory.has_value());
        QVERIFY(memory->total > 0);
        QVERIFY(memory->available <= memory->total);
    }
};

QTEST_GUILESS_MAIN(TestProcfsMemory)
#include "tst_procfs_memory.moc"
