/*
 * Parses Linux procfs and cgroup text into memory figures, reading every file through a FileReader
 * callable so any text can be fed in. readPhysicalMemory takes the machine's total and available
 * memory from /proc/meminfo. findCgroupRoom then locates the process's memory cgroup from
 * /proc/self/cgroup and /proc/self/mountinfo, and walks from that folder up to the mount.
 * narrowToCgroup clamps the machine figures to the tightest limit and room found. Small helpers
 * split text into lines and fields, trim blanks, and parse unsigned decimals strictly.
 */
#include "platform/procfs_memory.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

namespace kesto::procfs {
namespace {

constexpr std::uint64_t kKibibyte = 1024;

// Each view points into `text`, which must outlive the views. A final newline adds no empty line:
// "a\nb\n" gives "a" and "b".
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::vector<std::string_view> splitFields(std::string_view line, char separator)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start <= line.size()) {
        const auto end = line.find(separator, start);
        const auto field = line.substr(start, end == std::string_view::npos ? end : end - start);
        // With a blank as separator, empty fields are dropped, so a run of blanks counts as one.
        // Other separators keep empty fields: "a,,b" split on ',' gives "a", "" and "b", and an
        // empty line gives one empty field.
        if (separator != ' ' || !field.empty())
            fields.push_back(field);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return fields;
}

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// from_chars accepts no sign, and stop != end rejects trailing text, so "12 kB" and "max" both
// fail. A value beyond 64 bits fails with an error.
std::optional<std::uint64_t> parseUnsigned(std::string_view text)
{
    text = trimmed(text);
    std::uint64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end)
        return std::nullopt;
    return value;
}

// "MemTotal:       24683612 kB" -> bytes, for the named field.
std::optional<std::uint64_t> meminfoField(const std::vector<std::string_view>& lines,
                                          std::string_view name)
{
    for (const auto line : lines) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || line.substr(0, colon) != name)
            continue;
        auto value = trimmed(line.substr(colon + 1));
        // Values with the "kB" suffix are in kibibytes; values without it are returned unscaled.
        const bool inKibibytes = value.ends_with("kB");
        if (inKibibytes)
            value.remove_suffix(2);
        const auto number = parseUnsigned(value);
        if (!number)
            return std::nullopt;
        if (!inKibibytes)
            return number;
        // Refuses a number whose byte count would overflow 64 bits, rather than letting it wrap.
        if (*number > std::numeric_limits<std::uint64_t>::max() / kKibibyte)
            return std::nullopt;
        // For example, "MemTotal:       24683612 kB" gives 24683612 * 1024 = 25276018688 bytes.
        return *number * kKibibyte;
    }
    return std::nullopt;
}

// Mount points in mountinfo write blanks and a few other bytes as \ooo.
std::string unescapeMountPath(std::string_view text)
{
    std::string path;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash followed by three octal digits becomes one byte: "\040" gives 4 * 8 = 32, a
        // blank. Anything else is copied unchanged.
        if (text[i] == '\\' && i + 3 < text.size()) {
            const auto octal = text.substr(i + 1, 3);
            if (std::all_of(octal.begin(), octal.end(),
                            [](char c) { return c >= '0' && c <= '7'; })) {
                path += static_cast<char>((octal[0] - '0') * 64 + (octal[1] - '0') * 8 +
                                          (octal[2] - '0'));
                i += 3;
                continue;
            }
        }
        path += text[i];
    }
    return path;
}

struct CgroupMount
{
    // Where the hierarchy is mounted in this process's view.
    std::string mountPoint;
    // The path within the hierarchy that appears at the mount point.
    std::string root;
};

std::optional<CgroupMount> findMount(std::string_view mountinfo, CgroupVersion version)
{
    for (const auto line : splitLines(mountinfo)) {
        const auto fields = splitFields(line, ' ');
        const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
        // A mountinfo line has at least six fields before the "-" that ends the optional fields:
        // id, parent, device, root, mount point and options. After the "-" come the file system
        // type, the source and the super options; lines shorter than that are skipped.
        if (dash == fields.end() || dash - fields.begin() < 6 || fields.end() - dash < 4)
            continue;
        const auto fsType = *(dash + 1);
        const auto superOptions = splitFields(*(dash + 3), ',');
        // For v1 the memory controller appears among the super options, as in "rw,memory"; a v2
        // mount has the type cgroup2.
        const bool matches =
            version == CgroupVersion::V2
                ? fsType == "cgroup2"
                : fsType == "cgroup" && std::find(superOptions.begin(), superOptions.end(),
                                                  std::string_view("memory")) != superOptions.end();
        if (matches)
            return CgroupMount{unescapeMountPath(fields[4]), unescapeMountPath(fields[3])};
    }
    return std::nullopt;
}

// The process's path in the hierarchy, from /proc/self/cgroup.
std::optional<std::string> findCgroupPath(std::string_view procCgroup, CgroupVersion version)
{
    // Lines read "hierarchy:controllers:path", such as "0::/user.slice" for v2 or
    // "4:memory:/user.slice" for v1. Only the first two colons separate fields, so the path may
    // itself contain ':'.
    for (const auto line : splitLines(procCgroup)) {
        const auto first = line.find(':');
        const auto second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            continue;
        const auto hierarchy = line.substr(0, first);
        const auto controllerList = line.substr(first + 1, second - first - 1);
        const auto controllers = splitFields(controllerList, ',');
        const bool matches = version == CgroupVersion::V2
                                 ? hierarchy == "0" && controllerList.empty()
                                 : std::find(controllers.begin(), controllers.end(),
                                             std::string_view("memory")) != controllers.end();
        if (matches)
            return std::string(line.substr(second + 1));
    }
    return std::nullopt;
}

// The folder of `path` under the mount, or the mount itself where the path
// lies outside what is mounted (another cgroup namespace).
std::string cgroupFolder(const CgroupMount& mount, const std::string& path)
{
    std::string relative;
    // For example, root "/kubepods/pod1" with path "/kubepods/pod1/app" gives "/app". The '/'
    // check stops "/kubepods/pod1x" from matching that root.
    if (mount.root == "/")
        relative = path;
    else if (path == mount.root)
        relative = "/";
    // Compared in place rather than against `root + "/"`: GCC 12 warns
    // falsely (-Wrestrict) on that concatenation when optimising.
    else if (path.starts_with(mount.root) && path.size() > mount.root.size() &&
             path[mount.root.size()] == '/')
        relative = path.substr(mount.root.size());
    else
        relative = "/";
    // A ".." segment could lead outside the mount, so the mount itself is used instead.
    if (relative.find("/../") != std::string::npos || relative.ends_with("/.."))
        relative = "/";
    // Trailing slashes are dropped so that roomUnder's walk cuts whole segments.
    while (relative.size() > 1 && relative.ends_with('/'))
        relative.pop_back();
    return relative == "/" ? mount.mountPoint : mount.mountPoint + relative;
}

std::optional<CgroupRoom> roomUnder(const FileReader& read, const std::string& mountPoint,
                                    std::string folder, CgroupVersion version)
{
    const std::string limitFile =
        version == CgroupVersion::V2 ? "/memory.max" : "/memory.limit_in_bytes";
    const std::string usageFile =
        version == CgroupVersion::V2 ? "/memory.current" : "/memory.usage_in_bytes";

    // Each folder from the process's own up to the mount may set a limit; the smallest limit and
    // the smallest room both apply.
    std::optional<CgroupRoom> tightest;
    while (true) {
        // cgroup v2 writes "max" for no limit, which does not parse: no limit here.
        const auto limitText = read(folder + limitFile);
        const auto limit = limitText ? parseUnsigned(*limitText) : std::nullopt;
        if (limit) {
            const auto usageText = read(folder + usageFile);
            const auto usage = usageText ? parseUnsigned(*usageText) : std::nullopt;
            // Usage at or above the limit gives a room of 0 instead of wrapping, and with no usage
            // reading the whole limit counts as room. For example, a limit of 8 GiB with 6 GiB
            // used gives 2 GiB.
            const std::uint64_t room = usage ? (*usage < *limit ? *limit - *usage : 0) : *limit;
            if (!tightest)
                tightest = CgroupRoom{*limit, room};
            tightest->limit = std::min(tightest->limit, *limit);
            tightest->room = std::min(tightest->room, room);
        }
        // The walk stops once the mount point itself has been read.
        if (folder.size() <= mountPoint.size())
            break;
        // Cuts the last segment, turning "/sys/fs/cgroup/a/b" into "/sys/fs/cgroup/a". A cut
        // shorter than the mount point, as from "/a" under mount "/", is raised back to the mount
        // point.
        folder.erase(folder.rfind('/'));
        if (folder.size() < mountPoint.size())
            folder = mountPoint;
    }
    return tightest;
}

} // namespace

std::optional<std::uint64_t> meminfoValue(std::string_view meminfo, std::string_view name)
{
    return meminfoField(splitLines(meminfo), name);
}

std::optional<std::uint64_t> keyedValue(std::string_view text, std::string_view name)
{
    for (const auto line : splitLines(text)) {
        const auto fields = splitFields(line, ' ');
        // Only lines of exactly two blank-separated fields match, such as "file 123456".
        if (fields.size() == 2 && fields[0] == name)
            return parseUnsigned(fields[1]);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> parseNumber(std::string_view text)
{
    return parseUnsigned(text);
}

std::optional<PhysicalMemory> parseMeminfo(std::string_view meminfo)
{
    const auto lines = splitLines(meminfo);
    const auto total = meminfoField(lines, "MemTotal");
    if (!total)
        return std::nullopt;

    auto available = meminfoField(lines, "MemAvailable");
    if (!available) {
        // Kernels before 3.14 have no estimate of their own.
        const auto free = meminfoField(lines, "MemFree");
        if (!free)
            return std::nullopt;
        // The fallback adds free memory, buffers and page cache, with any missing figure counting
        // as zero.
        available = *free + meminfoField(lines, "Buffers").value_or(0) +
                    meminfoField(lines, "Cached").value_or(0);
    }
    // Available memory is capped at the total.
    return PhysicalMemory{*total, std::min(*available, *total)};
}

std::optional<MemoryCgroup> findMemoryCgroup(const FileReader& read)
{
    const auto procCgroup = read("/proc/self/cgroup");
    const auto mountinfo = read("/proc/self/mountinfo");
    if (!procCgroup || !mountinfo)
        return std::nullopt;

    // A v1 memory hierarchy is the one that counts where both are mounted
    // (hybrid systems mount a v2 tree without the memory controller).
    for (const auto version : {CgroupVersion::V1, CgroupVersion::V2}) {
        // Both the process's path and a matching mount must be found for a version to count.
        const auto path = findCgroupPath(*procCgroup, version);
        const auto mount = path ? findMount(*mountinfo, version) : std::nullopt;
        if (mount)
            return MemoryCgroup{version, mount->mountPoint, cgroupFolder(*mount, *path)};
    }
    return std::nullopt;
}

std::optional<CgroupRoom> findCgroupRoom(const FileReader& read)
{
    const auto cgroup = findMemoryCgroup(read);
    if (!cgroup)
        return std::nullopt;
    return roomUnder(read, cgroup->mountPoint, cgroup->folder, cgroup->version);
}

PhysicalMemory narrowToCgroup(PhysicalMemory machine, const std::optional<CgroupRoom>& cgroup)
{
    if (cgroup) {
        // For example, 32 GiB total and 20 GiB available, under a cgroup limit of 8 GiB with 2 GiB
        // of room, gives 8 GiB total and 2 GiB available.
        machine.total = std::min(machine.total, cgroup->limit);
        machine.available = std::min(machine.available, cgroup->room);
    }
    // Clamps again so that available never exceeds total, even when there is no cgroup.
    machine.available = std::min(machine.available, machine.total);
    return machine;
}

std::optional<PhysicalMemory> readPhysicalMemory(const FileReader& read)
{
    const auto meminfo = read("/proc/meminfo");
    const auto machine = meminfo ? parseMeminfo(*meminfo) : std::nullopt;
    if (!machine)
        return std::nullopt;
    // Without a memory cgroup the machine's figures stand, apart from the clamp.
    return narrowToCgroup(*machine, findCgroupRoom(read));
}

std::optional<std::string> readWholeFile(const std::string& path)
{
    // rdbuf streams until end of file rather than relying on a size, and binary mode leaves the
    // bytes unchanged.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    // bad() catches a read error partway through; reaching end of file on its own is not a
    // failure.
    if (file.bad())
        return std::nullopt;
    return std::move(text).str();
}

} // namespace kesto::procfs
