#include "platform/child_process_linux.h"

#include "platform/held_user_input.h"

#include <QCoreApplication>
#include <QEventLoop>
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

class SpawnSetup
{
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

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

ChildOutcome outcomeOf(int status)
{
    ChildOutcome outcome;
    outcome.started = true;
    if (WIFEXITED(status)) {
        outcome.exitedNormally = true;
        outcome.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

// Whether the child has ended, and its wait status where it could be read.
struct Reaped
{
    bool ended = false;
    std::optional<int> status;
};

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

// Lets paint events and timers run until the child has ended, or until the
// application quits: QCoreApplication::exit() ends every running event loop
// and makes new ones return at once.
void waitWithEventLoop(pid_t pid)
{
    const HeldUserInput held;
    QEventLoop loop;
    const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidFd >= 0) {
        QSocketNotifier ended(static_cast<qintptr>(pidFd), QSocketNotifier::Read);
        QObject::connect(&ended, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
        loop.exec();
        ::close(pidFd);
        return;
    }
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, pid] {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            info.si_pid == pid)
            loop.quit();
    });
    poll.start(kFallbackPollMs);
    loop.exec();
}

} // namespace

ChildOutcome runChildKeepingWindowsAlive(const std::string& program,
                                         const std::vector<std::string>& arguments)
{
    if (program.empty() || program.front() != '/')
        return ChildOutcome{.startError = ENOENT};

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    char* noEnvironment[] = {nullptr};

    SpawnSetup setup;
    pid_t pid = 0;
    if (const int error = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes,
                                      argv.data(), noEnvironment);
        error != 0)
        return ChildOutcome{.startError = error};

    bool endedByUs = false;
    Reaped child = reap(pid, WNOHANG);
    if (!child.ended && QCoreApplication::instance()) {
        waitWithEventLoop(pid);
        child = reap(pid, WNOHANG);
        if (!child.ended) {
            // The loop gave up before the child ended: the program is ending.
            ::kill(pid, SIGKILL);
            endedByUs = true;
        }
    }
    if (!child.ended)
        child = reap(pid, 0);
    ChildOutcome outcome = child.status ? outcomeOf(*child.status) : ChildOutcome{.started = true};
    outcome.endedByUs = endedByUs;
    return outcome;
}

} // namespace kesto
