#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

class QSocketNotifier;
class QTimer;

namespace kesto {

// Neither ended normally nor by a signal where the wait status could not
// be read.
struct ChildOutcome
{
    bool exitedNormally = false;
    int exitCode = -1;
    int signal = 0;
};

// One child process at a time, watched from the event loop: the kernel's
// pidfd of the child on a socket notifier, or, where the kernel has none,
// a short timer that looks whether it has ended. Nothing waits: the event
// loop goes on, and `ended` is called from it once the child is reaped.
class ChildProcess final : public QObject
{
public:
    using Ended = std::function<void(const ChildOutcome&)>;
    // What the child wrote on its standard output, as it arrives.
    using Output = std::function<void(std::string_view)>;

    ChildProcess();
    // A child still running is killed and reaped.
    ~ChildProcess() override;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `program` (an absolute path, never looked up in PATH, never
    // through a shell) with `arguments` and an empty environment. The
    // child gets /dev/null as input, and as output unless `output` is
    // given: then its output comes through a pipe to `output`, from the
    // event loop, all of it before `ended`. It shares only our standard
    // error and inherits no other descriptor. Returns 0, or why it could
    // not start (an errno value); neither callback is then ever called.
    int start(const std::string& program, const std::vector<std::string>& arguments, Ended ended,
              Output output = nullptr);
    // Kills the child (SIGKILL) and reaps it; neither callback is called.
    void kill();

private:
    void lookWhetherEnded();
    void readOutput();
    enum class Deleting
    {
        Now,
        Later
    };
    void stopWatching(Deleting deleting);

    pid_t pid_ = 0;
    int pidFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QTimer> poll_;
    int outputFd_ = -1;
    std::unique_ptr<QSocketNotifier> outputNotifier_;
    Ended ended_;
    Output output_;
};

} // namespace kesto
