/*
 * Runs one child program with posix_spawn and follows it from the Qt event loop without blocking.
 * start builds argv and an empty environment, and applies SpawnSetup's descriptor and signal
 * rules. It then watches the child through a pidfd notifier, or through a polling timer where no
 * pidfd is offered. An optional pipe feeds the child's output to readOutput. lookWhetherEnded
 * reaps the child, drains the pipe, tears down the watchers through stopWatching, and then reports
 * outcomeOf. kill ends and reaps the child at once, without a callback.
 */
#include "platform/child_process_linux.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <optional>

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kesto {
namespace {

// How often to look at a child where the kernel offers no pidfd to watch.
constexpr int kFallbackPollMs = 5;

// The child's output goes to `outputFd`, or to /dev/null when it is -1.
class SpawnSetup
{
public:
    // File actions run in order: stdin from /dev/null, then stdout. Then every descriptor above
    // standard error is closed, so the pipe's original writing end goes too once stdout holds its
    // copy.
    explicit SpawnSetup(int outputFd)
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (outputFd >= 0)
            posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

        // The child starts with no signal blocked and every signal at its default action, whatever
        // this process has masked or ignored.
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup()
    {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// An unreadable status (nullopt) leaves the defaults: exitCode -1 and signal 0. For example,
// exit(3) gives exitedNormally true and exitCode 3.
ChildOutcome outcomeOf(std::optional<int> status)
{
    ChildOutcome outcome;
    if (status && WIFEXITED(*status)) {
        outcome.exitedNormally = true;
        outcome.exitCode = WEXITSTATUS(*status);
    } else if (status && WIFSIGNALED(*status)) {
        outcome.signal = WTERMSIG(*status);
    }
    return outcome;
}

// Whether the child has ended, and its wait status where it could be read.
struct Reaped
{
    bool ended = false;
    std::optional<int> status;
};

// Retries on EINTR. With WNOHANG a result of 0 means the child still runs. Any other error is
// taken as ended with an unknown status.
Reaped reap(pid_t pid, int options)
{
    while (true) {
        int status = 0;
        const pid_t reaped = waitpid(pid, &status, options);
        if (reaped == pid)
            return {true, status};
        if (reaped == 0)
            return {false, std::nullopt};
        if (errno != EINTR)
            return {true, std::nullopt};
    }
}

} // namespace

ChildProcess::ChildProcess() = default;

ChildProcess::~ChildProcess()
{
    kill();
}

int ChildProcess::start(const std::string& program, const std::vector<std::string>& arguments,
                        Ended ended, Output output)
{
    // A path that is not absolute fails with ENOENT before any pipe is made.
    if (program.empty() || program.front() != '/')
        return ENOENT;

    // Only the child's copy of the writing end stays open once it runs, so
    // the pipe reads as ended when the child has gone.
    int pipeFds[2] = {-1, -1};
    // The pipe is made only when output is wanted. Otherwise both ends stay -1, and SpawnSetup
    // sends stdout to /dev/null.
    if (output && ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return errno;
    const auto closeWritingEnd = [&pipeFds] {
        if (pipeFds[1] >= 0)
            ::close(pipeFds[1]);
        pipeFds[1] = -1;
    };

    // argv points into program and arguments rather than copying them, and ends with the null that
    // posix_spawn expects.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    char* noEnvironment[] = {nullptr};

    SpawnSetup setup(pipeFds[1]);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes,
                                  argv.data(), noEnvironment);
    // The parent's writing end is closed whether or not the spawn worked; on failure the reading
    // end is closed as well.
    closeWritingEnd();
    if (error != 0) {
        if (pipeFds[0] >= 0)
            ::close(pipeFds[0]);
        return error;
    }

    // Members are set only after a successful spawn, so a failed start installs neither callback.
    pid_ = pid;
    ended_ = std::move(ended);
    if (output) {
        output_ = std::move(output);
        // The reading end is made non-blocking so that readOutput can loop until EAGAIN without
        // holding up the event loop.
        outputFd_ = pipeFds[0];
        ::fcntl(outputFd_, F_SETFL, ::fcntl(outputFd_, F_GETFL) | O_NONBLOCK);
        outputNotifier_ = std::make_unique<QSocketNotifier>(static_cast<qintptr>(outputFd_),
                                                            QSocketNotifier::Read);
        connect(outputNotifier_.get(), &QSocketNotifier::activated, this,
                &ChildProcess::readOutput);
    }
    // pidfd_open is reached through syscall. Where it fails, a 5 ms timer polls waitpid instead;
    // otherwise the pidfd turns readable when the child ends.
    pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidFd_ >= 0) {
        notifier_ =
            std::make_unique<QSocketNotifier>(static_cast<qintptr>(pidFd_), QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this,
                &ChildProcess::lookWhetherEnded);
    } else {
        poll_ = std::make_unique<QTimer>();
        connect(poll_.get(), &QTimer::timeout, this, &ChildProcess::lookWhetherEnded);
        poll_->start(kFallbackPollMs);
    }
    return 0;
}

// Reads what has arrived, without waiting for more.
void ChildProcess::readOutput()
{
    // The output callback may call kill or start, which closes or replaces outputFd_. Comparing fd
    // after the call stops the loop from reading a descriptor that is no longer this child's.
    char buffer[4096];
    while (outputFd_ >= 0) {
        const ssize_t got = ::read(outputFd_, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (got <= 0) {
            // The child has closed its output; its end is watched apart.
            outputNotifier_->setEnabled(false);
            return;
        }
        const int fd = outputFd_;
        if (output_)
            output_(std::string_view(buffer, static_cast<std::size_t>(got)));
        if (fd != outputFd_)
            return;
    }
}

void ChildProcess::lookWhetherEnded()
{
    if (pid_ <= 0)
        return;
    const Reaped child = reap(pid_, WNOHANG);
    if (!child.ended)
        return;
    // Whatever the child wrote last is told before its end.
    if (outputNotifier_ && outputNotifier_->isEnabled())
        readOutput();
    // The output callback may have killed the child meanwhile, leaving pid_ at 0, and then nothing
    // more is reported.
    if (pid_ <= 0)
        return;
    pid_ = 0;
    stopWatching(Deleting::Later);
    // Whoever is told may start the next child at once.
    Ended ended = std::move(ended_);
    // Because ended_ is moved out and cleared first, a start made inside the callback keeps its
    // own new callback.
    ended_ = nullptr;
    if (ended)
        ended(outcomeOf(child.status));
}

void ChildProcess::stopWatching(Deleting deleting)
{
    // From inside their own signal, the notifier and the timer may only go
    // once the signal has returned.
    if (notifier_) {
        notifier_->setEnabled(false);
        // With Later, release hands the object to Qt's deferred deletion, and reset then clears an
        // empty pointer. With Now, reset deletes it at once.
        if (deleting == Deleting::Later)
            notifier_.release()->deleteLater();
        notifier_.reset();
    }
    if (poll_) {
        poll_->stop();
        if (deleting == Deleting::Later)
            poll_.release()->deleteLater();
        poll_.reset();
    }
    if (pidFd_ >= 0)
        ::close(pidFd_);
    pidFd_ = -1;
    if (outputNotifier_) {
        outputNotifier_->setEnabled(false);
        if (deleting == Deleting::Later)
            outputNotifier_.release()->deleteLater();
        outputNotifier_.reset();
    }
    // Output that the child wrote but that has not been read yet is dropped here.
    if (outputFd_ >= 0)
        ::close(outputFd_);
    outputFd_ = -1;
    output_ = nullptr;
}

void ChildProcess::kill()
{
    // SIGKILL cannot be caught, so the blocking waitpid that follows reaps the child and leaves no
    // zombie.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        reap(pid_, 0);
        pid_ = 0;
    }
    stopWatching(Deleting::Now);
    // Clearing ended_ here is why kill never calls back.
    ended_ = nullptr;
}

} // namespace kesto
