#pragma once

namespace kesto {

// Processes every pending interface event, then returns: the points where
// long work lets the windows and the user have their turn.
class EventPump
{
public:
    virtual ~EventPump() = default;
    virtual void pumpEvents() = 0;
};

// Qt's own event queue.
class QtEventPump final : public EventPump
{
public:
    void pumpEvents() override;
};

} // namespace kesto
