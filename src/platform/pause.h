#pragma once

namespace kesto {

// Waits a number of milliseconds between the steps of the automatic run.
class Pauser
{
public:
    virtual ~Pauser() = default;
    virtual void pause(int milliseconds) = 0;
};

// Waits without freezing the windows: they stay painted and the timers keep
// ticking, while user input is held back (not dropped) until the run next
// processes events; the window frame's close control works at once. A desktop would otherwise offer
// to kill the program as hung during the long pauses of an automatic run.
class EventLoopPauser final : public Pauser
{
public:
    void pause(int milliseconds) override;
};

} // namespace kesto
