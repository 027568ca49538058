// startup_bench [starts [program]]
//
// Time from starting a process to its first window showing on the screen,
// for the program (with settings of its own and the automatic mode off, so
// no start cleans) and for startup_reference, a minimal Qt Widgets window
// (empty, and with one line of text), on the same virtual desktop (Xvfb
// with openbox), started in turns. A window counts as shown when the
// window manager maps its frame. Prints the median of each and the
// program's ratio to each reference; the target is at most 1.3. Also the
// CPU time each used until then, which a busy machine does not inflate.
// Another build of the program may be named, to compare two versions.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include <poll.h>
#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDefaultStarts = 15;
constexpr int kWaitMs = 10000;

struct Desktop
{
    QProcess server;
    QProcess windowManager;
    QByteArray display;
    xcb_connection_t* connection = nullptr;
};

// The next event within the time left, or none.
xcb_generic_event_t* nextEvent(xcb_connection_t* connection, Clock::time_point until)
{
    while (true) {
        if (xcb_generic_event_t* event = xcb_poll_for_event(connection))
            return event;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            return nullptr;
        pollfd wait{xcb_get_file_descriptor(connection), POLLIN, 0};
        poll(&wait, 1, static_cast<int>(left));
    }
}

// Waits for a top-level window to be mapped (`mapped`) or unmapped.
bool waitForTopLevel(xcb_connection_t* connection, bool mapped)
{
    const auto until = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (xcb_generic_event_t* event = nextEvent(connection, until)) {
        const int type = event->response_type & 0x7f;
        bool found = false;
        if (mapped && type == XCB_MAP_NOTIFY)
            found = !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
        if (!mapped && type == XCB_UNMAP_NOTIFY)
            found = true;
        std::free(event);
        if (found)
            return true;
    }
    return false;
}

bool startDesktop(Desktop& desktop)
{
    desktop.server.setProgram(QStringLiteral("Xvfb"));
    desktop.server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                                 QStringLiteral("-screen"), QStringLiteral("0"),
                                 QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                 QStringLiteral("tcp")});
    desktop.server.setStandardErrorFile(QProcess::nullDevice());
    desktop.server.start();
    while (!desktop.display.contains('\n') && desktop.server.waitForReadyRead(kWaitMs))
        desktop.display += desktop.server.readAllStandardOutput();
    desktop.display = ":" + desktop.display.trimmed();
    if (desktop.display == ":")
        return false;
    qputenv("DISPLAY", desktop.display);
    desktop.connection = xcb_connect(desktop.display.constData(), nullptr);
    if (xcb_connection_has_error(desktop.connection))
        return false;
    desktop.windowManager.setStandardOutputFile(QProcess::nullDevice());
    desktop.windowManager.setStandardErrorFile(QProcess::nullDevice());
    desktop.windowManager.start(QStringLiteral("openbox"), {});
    if (!desktop.windowManager.waitForStarted(kWaitMs))
        return false;
    // Once openbox manages the screen it holds the root's redirect; the
    // bench then listens to what is mapped on the root.
    const xcb_window_t root =
        xcb_setup_roots_iterator(xcb_get_setup(desktop.connection)).data->root;
    const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(desktop.connection, root, XCB_CW_EVENT_MASK, &events);
    xcb_flush(desktop.connection);
    QProcess::execute(QStringLiteral("sleep"), {QStringLiteral("1")});
    while (xcb_generic_event_t* event = xcb_poll_for_event(desktop.connection))
        std::free(event);
    return true;
}

struct Start
{
    double wallMs = 0;
    double cpuMs = 0;
};

// CPU time the process's threads have run so far (the kernel's scheduler
// statistics, in nanoseconds): unlike the wall clock, it does not grow
// with what else the machine runs meanwhile.
double cpuMsOf(qint64 pid)
{
    double ns = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
        if (stat.open(QIODevice::ReadOnly))
            ns += stat.readAll().split(' ').value(0).toDouble();
    }
    return ns / 1e6;
}

// From start to the first window shown; empty when none showed.
std::optional<Start> timeToWindow(Desktop& desktop, const QString& program,
                                  const QStringList& arguments, const QStringList& environment)
{
    QProcess process;
    process.setEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const auto started = Clock::now();
    process.start(program, arguments);
    const bool shown = waitForTopLevel(desktop.connection, true);
    const auto elapsed = Clock::now() - started;
    const double cpuMs = cpuMsOf(process.processId());
    process.terminate();
    if (!process.waitForFinished(kWaitMs))
        process.kill();
    process.waitForFinished(kWaitMs);
    waitForTopLevel(desktop.connection, false);
    if (!shown)
        return std::nullopt;
    return Start{std::chrono::duration<double, std::milli>(elapsed).count(), cpuMs};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char* argv[])
{
    const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultStarts;
    Desktop desktop;
    if (!startDesktop(desktop)) {
        std::fprintf(stderr, "startup_bench: no virtual desktop (Xvfb and openbox are needed)\n");
        return 1;
    }

    // Settings of the bench's own, the automatic mode off: no start cleans.
    QTemporaryDir config;
    QDir().mkpath(config.filePath(QStringLiteral("runtime")));
    QFile::setPermissions(config.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile settings(config.filePath(QStringLiteral("Kesto Soft.conf")));
    if (!settings.open(QIODevice::WriteOnly))
        return 1;
    settings.write("[Orvelle]\nActive=0\nCleanBelow=0\nCleanEvery=0\n");
    settings.close();
    QStringList environment = QProcess::systemEnvironment();
    environment.removeIf([](const QString& entry) {
        return entry.startsWith(QStringLiteral("QT_QPA_PLATFORM=")) ||
               entry.startsWith(QStringLiteral("WAYLAND_DISPLAY="));
    });
    environment << QStringLiteral("XDG_CONFIG_HOME=") + config.path()
                << QStringLiteral("XDG_RUNTIME_DIR=") + config.filePath(QStringLiteral("runtime"))
                << QStringLiteral("QT_QPA_PLATFORM=xcb");

    struct Contender
    {
        const char* name;
        QString program;
        QStringList arguments;
        std::vector<double> wallMs;
        std::vector<double> cpuMs;
    };
    std::vector<Contender> contenders{
        {"program",
         argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(KESTO_PROGRAM),
         {},
         {},
         {}},
        {"empty window", QStringLiteral(KESTO_REFERENCE), {}, {}, {}},
        {"window with text", QStringLiteral(KESTO_REFERENCE), {QStringLiteral("--text")}, {}, {}},
    };
    // One start of each first, unmeasured: files in the cache, settings
    // written.
    for (const Contender& contender : contenders)
        timeToWindow(desktop, contender.program, contender.arguments, environment);

    for (int i = 0; i < starts; ++i) {
        // In turns, each going first as often as the others.
        for (std::size_t k = 0; k < contenders.size(); ++k) {
            Contender& contender = contenders[(i + k) % contenders.size()];
            const auto start =
                timeToWindow(desktop, contender.program, contender.arguments, environment);
            if (!start) {
                std::fprintf(stderr, "startup_bench: the %s showed no window\n", contender.name);
                return 1;
            }
            contender.wallMs.push_back(start->wallMs);
            contender.cpuMs.push_back(start->cpuMs);
        }
    }

    std::printf("starts: %d of each, in turns\n", starts);
    for (const Contender& contender : contenders)
        std::printf("%-17s median %6.1f ms (min %6.1f, max %6.1f); CPU time median %5.1f ms\n",
                    contender.name, median(contender.wallMs),
                    *std::min_element(contender.wallMs.begin(), contender.wallMs.end()),
                    *std::max_element(contender.wallMs.begin(), contender.wallMs.end()),
                    median(contender.cpuMs));
    // On a busy machine the wall clock mostly measures the others; the CPU
    // time each start used until its window showed does not.
    for (std::size_t k = 1; k < contenders.size(); ++k)
        std::printf("program / %-16s ratio %.2f, CPU time ratio %.2f (target at most 1.30)\n",
                    contenders[k].name, median(contenders[0].wallMs) / median(contenders[k].wallMs),
                    median(contenders[0].cpuMs) / median(contenders[k].cpuMs));

    xcb_disconnect(desktop.connection);
    desktop.windowManager.terminate();
    desktop.windowManager.waitForFinished(kWaitMs);
    desktop.server.terminate();
    desktop.server.waitForFinished(kWaitMs);
    return 0;
}
