#pragma once

// Linux's memory figures, read from text so that tests can feed fixtures.
// Installed is MemTotal and available is MemAvailable, each narrowed to what
// the memory control groups above this process still allow.

#include "platform/physical_memory.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kesto::procfs {

// Returns a file's whole text, or nothing when it cannot be read.
using FileReader = std::function<std::optional<std::string>(const std::string& path)>;

std::optional<PhysicalMemory> parseMeminfo(std::string_view meminfo);

// One field of /proc/meminfo ("MemTotal:  24683612 kB"), in bytes.
std::optional<std::uint64_t> meminfoValue(std::string_view meminfo, std::string_view name);
// One line "name value" of a file such as /proc/vmstat or a control
// group's memory.stat; the value as written.
std::optional<std::uint64_t> keyedValue(std::string_view text, std::string_view name);
// A whole number, blanks around it allowed.
std::optional<std::uint64_t> parseNumber(std::string_view text);

enum class CgroupVersion
{
    V1,
    V2
};

// Where this process's memory control group lives in the file system.
struct MemoryCgroup
{
    CgroupVersion version = CgroupVersion::V2;
    std::string mountPoint;
    std::string folder;
};

// Empty when no memory control group hierarchy is mounted.
std::optional<MemoryCgroup> findMemoryCgroup(const FileReader& read);

// The tightest memory limit over this process's control group and its
// ancestors, and the room left under it.
struct CgroupRoom
{
    std::uint64_t limit = 0;
    std::uint64_t room = 0;

    friend bool operator==(const CgroupRoom&, const CgroupRoom&) = default;
};

// Empty when no control group above this process limits memory.
std::optional<CgroupRoom> findCgroupRoom(const FileReader& read);

PhysicalMemory narrowToCgroup(PhysicalMemory machine, const std::optional<CgroupRoom>& cgroup);

// Everything above, read through `read` from /proc and /sys.
std::optional<PhysicalMemory> readPhysicalMemory(const FileReader& read);

// Reads real files.
std::optional<std::string> readWholeFile(const std::string& path);

} // namespace kesto::procfs
