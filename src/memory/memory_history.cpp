/*
 * Keeps the newest kCapacity samples in a ring written at next_. Each clean is tagged with taken_,
 * the running sample count at that moment, so its age is derived when read instead of updated
 * every tick. A mark leaves once the sample it follows has been overwritten.
 */
#include "memory/memory_history.h"

#include <algorithm>

namespace kesto {

void MemoryHistory::addSample(std::uint64_t availableBytes, std::uint64_t totalBytes)
{
    ring_[next_] = availableBytes;
    // Wraps after the last slot, and size_ stops growing at kCapacity, so a full ring overwrites
    // its oldest sample.
    next_ = (next_ + 1) % kCapacity;
    size_ = std::min(size_ + 1, kCapacity);
    ++taken_;
    total_ = totalBytes;
    // A clean is drawn at the sample before it; once that sample has left
    // the ring, so has the clean.
    while (!marks_.empty() && marks_.front().sample + kCapacity <= taken_)
        marks_.pop_front();
}

void MemoryHistory::addClean(std::optional<qint32> releasedMB,
                             std::optional<modCleanUp::GainSources> sources)
{
    // With no sample yet there is nothing to draw the clean at, so it is dropped and cleansAdded_
    // stays as it was.
    if (taken_ == 0)
        return;
    marks_.push_back({taken_, releasedMB, sources});
    ++cleansAdded_;
}

std::vector<std::uint64_t> MemoryHistory::samples() const
{
    std::vector<std::uint64_t> ordered;
    ordered.reserve(static_cast<std::size_t>(size_));
    // Adding kCapacity keeps the operand non-negative: next_ 5 and size_ 5 give 0, and next_ 2
    // with a full ring gives 2.
    const int oldest = (next_ - size_ + kCapacity) % kCapacity;
    for (int i = 0; i < size_; ++i)
        ordered.push_back(ring_[(oldest + i) % kCapacity]);
    return ordered;
}

std::uint64_t MemoryHistory::newest() const
{
    return size_ ? ring_[(next_ + kCapacity - 1) % kCapacity] : 0;
}

std::vector<MemoryHistory::Clean> MemoryHistory::cleans() const
{
    std::vector<Clean> shown;
    for (const Mark& mark : marks_)
        shown.push_back({static_cast<int>(taken_ - mark.sample), mark.releasedMB, mark.sources});
    return shown;
}

} // namespace kesto
