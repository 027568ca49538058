#pragma once

#include "memory/modCleanUp.h"

#include <QtGlobal>

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace kesto {

// Available memory over the last ten minutes, one sample a tick, and the
// cleans made meanwhile. Held in memory only, in a fixed ring.
class MemoryHistory
{
public:
    static constexpr int kCapacity = 600;

    struct Clean
    {
        // Samples taken after the clean, 0 when it is the newest.
        int age = 0;
        // Empty for a clean that could not be made.
        std::optional<qint32> releasedMB;
        // Where the memory came from, where the system told.
        std::optional<modCleanUp::GainSources> sources;
    };

    void addSample(std::uint64_t availableBytes, std::uint64_t totalBytes);
    // A clean that finished after the newest sample.
    void addClean(std::optional<qint32> releasedMB,
                  std::optional<modCleanUp::GainSources> sources = std::nullopt);

    int size() const { return size_; }
    // Oldest first.
    std::vector<std::uint64_t> samples() const;
    // The newest sample; 0 before the first.
    std::uint64_t newest() const;
    // Oldest first; only those still inside the ten minutes.
    std::vector<Clean> cleans() const;
    // The installed amount at the newest sample: the graph's upper bound.
    std::uint64_t totalBytes() const { return total_; }
    // Every clean added since the start, those gone from the ten minutes
    // included: tells a reader that the cleans have changed.
    std::uint64_t cleansAdded() const { return cleansAdded_; }

private:
    struct Mark
    {
        std::uint64_t sample; // number of the sample the clean followed
        std::optional<qint32> releasedMB;
        std::optional<modCleanUp::GainSources> sources;
    };

    std::array<std::uint64_t, kCapacity> ring_{};
    int next_ = 0;
    int size_ = 0;
    std::uint64_t taken_ = 0; // samples taken since the start
    std::uint64_t total_ = 0;
    std::uint64_t cleansAdded_ = 0;
    std::deque<Mark> marks_;
};

} // namespace kesto
