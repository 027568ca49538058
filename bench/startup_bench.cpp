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
#include <time.h>
#include <xcb/damage.h>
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
    xcb_window_t root = 0;
    uint8_t damageNotify = 0; // the damage extension's event code
    xcb_atom_t pidAtom = 0;   // _NET_WM_PID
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

// Waits for a top-level window to be unmapped.
bool waitForUnmap(xcb_connection_t* connection)
{
    const auto until = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (xcb_generic_event_t* event = nextEvent(connection, until)) {
        const bool found = (event->response_type & 0x7f) == XCB_UNMAP_NOTIFY;
        std::free(event);
        if (found)
            return true;
    }
    return false;
}

// The process id that a window's owner put on it, or 0 (a window
// manager's frame has none).
uint32_t pidOf(const Desktop& desktop, xcb_window_t window)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        desktop.connection,
        xcb_get_property(desktop.connection, 0, window, desktop.pidAtom, XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    uint32_t pid = 0;
    if (reply && xcb_get_property_value_length(reply) == 4)
        pid = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return pid;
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
    const xcb_query_extension_reply_t* damage =
        xcb_get_extension_data(desktop.connection, &xcb_damage_id);
    if (!damage || !damage->present)
        return false;
    desktop.damageNotify = damage->first_event + XCB_DAMAGE_NOTIFY;
    std::free(xcb_damage_query_version_reply(
        desktop.connection, xcb_damage_query_version(desktop.connection, 1, 1), nullptr));
    xcb_intern_atom_reply_t* pidAtom = xcb_intern_atom_reply(
        desktop.connection, xcb_intern_atom(desktop.connection, 0, 11, "_NET_WM_PID"), nullptr);
    if (!pidAtom)
        return false;
    desktop.pidAtom = pidAtom->atom;
    std::free(pidAtom);
    desktop.windowManager.setStandardOutputFile(QProcess::nullDevice());
    desktop.windowManager.setStandardErrorFile(QProcess::nullDevice());
    desktop.windowManager.start(QStringLiteral("openbox"), {});
    if (!desktop.windowManager.waitForStarted(kWaitMs))
        return false;
    // Once openbox manages the screen it holds the root's redirect; the
    // bench then listens to what is mapped on the root.
    desktop.root = xcb_setup_roots_iterator(xcb_get_setup(desktop.connection)).data->root;
    const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(desktop.connection, desktop.root, XCB_CW_EVENT_MASK, &events);
    xcb_flush(desktop.connection);
    QProcess::execute(QStringLiteral("sleep"), {QStringLiteral("1")});
    while (xcb_generic_event_t* event = xcb_poll_for_event(desktop.connection))
        std::free(event);
    return true;
}

// Milliseconds from the start, wall clock and CPU time.
struct Moment
{
    double wallMs = 0;
    double cpuMs = 0;
};

struct Start
{
    Moment mapped; // the window manager mapped the window's frame
    Moment drawn;  // the process drew into its window: what a person sees
};

// CPU time the process has used so far, its ended threads included: unlike
// the wall clock, it does not grow with what else the machine runs
// meanwhile.
double cpuMsOf(qint64 pid)
{
    clockid_t clock;
    timespec used{};
    if (clock_getcpuclockid(static_cast<pid_t>(pid), &clock) != 0 ||
        clock_gettime(clock, &used) != 0)
        return 0;
    return static_cast<double>(used.tv_sec) * 1e3 + static_cast<double>(used.tv_nsec) / 1e6;
}

// Waits for the process's first window to be mapped and drawn. Every new
// top-level window is watched through the damage extension, which reports
// the first drawing into it; only the process's own windows count, not the
// window manager's frame around them.
std::optional<Start> waitForWindow(Desktop& desktop, qint64 pid, Clock::time_point started)
{
    const auto now = [&] {
        return Moment{std::chrono::duration<double, std::milli>(Clock::now() - started).count(),
                      cpuMsOf(pid)};
    };
    std::optional<Moment> mapped;
    std::optional<Moment> drawn;
    const auto until = started + std::chrono::milliseconds(kWaitMs);
    while (!(mapped && drawn)) {
        xcb_generic_event_t* event = nextEvent(desktop.connection, until);
        if (!event)
            return std::nullopt;
        const int type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
            if (created->parent == desktop.root && !created->override_redirect) {
                xcb_damage_create(desktop.connection, xcb_generate_id(desktop.connection),
                                  created->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                xcb_flush(desktop.connection);
            }
        } else if (type == XCB_MAP_NOTIFY && !mapped) {
            if (!reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect)
                mapped = now();
        } else if (type == desktop.damageNotify && !drawn) {
            const auto* damaged = reinterpret_cast<xcb_damage_notify_event_t*>(event);
            if (pidOf(desktop, damaged->drawable) == static_cast<uint32_t>(pid))
                drawn = now();
        }
        std::free(event);
    }
    return Start{*mapped, *drawn};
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
    const auto shown = waitForWindow(desktop, process.processId(), started);
    process.terminate();
    if (!process.waitForFinished(kWaitMs))
        process.kill();
    process.waitForFinished(kWaitMs);
    waitForUnmap(desktop.connection);
    return shown;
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

    // Each moment's wall and CPU times over the starts.
    struct Series
    {
        std::vector<double> wallMs;
        std::vector<double> cpuMs;

        void add(const Moment& moment)
        {
            wallMs.push_back(moment.wallMs);
            cpuMs.push_back(moment.cpuMs);
        }
    };
    struct Contender
    {
        const char* name;
        QString program;
        QStringList arguments;
        Series mapped;
        Series drawn;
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
            contender.mapped.add(start->mapped);
            contender.drawn.add(start->drawn);
        }
    }

    std::printf("starts: %d of each, in turns; medians, wall clock (CPU time)\n", starts);
    std::printf("%-17s %-21s %s\n", "", "window mapped", "window drawn");
    for (const Contender& contender : contenders)
        std::printf("%-17s %5.1f ms (%5.1f ms)    %5.1f ms (%5.1f ms)\n", contender.name,
                    median(contender.mapped.wallMs), median(contender.mapped.cpuMs),
                    median(contender.drawn.wallMs), median(contender.drawn.cpuMs));
    // On a busy machine the wall clock mostly measures the others; the CPU
    // time each start used until then does not.
    const Contender& program = contenders[0];
    for (std::size_t k = 1; k < contenders.size(); ++k) {
        const Contender& reference = contenders[k];
        std::printf("program / %-16s drawn: ratio %.2f (CPU %.2f); mapped: ratio %.2f (CPU %.2f)\n",
                    reference.name, median(program.drawn.wallMs) / median(reference.drawn.wallMs),
                    median(program.drawn.cpuMs) / median(reference.drawn.cpuMs),
                    median(program.mapped.wallMs) / median(reference.mapped.wallMs),
                    median(program.mapped.cpuMs) / median(reference.mapped.cpuMs));
    }
    std::printf("target: the drawn window at most 1.30 times the window with text\n");

    xcb_disconnect(desktop.connection);
    desktop.windowManager.terminate();
    desktop.windowManager.waitForFinished(kWaitMs);
    desktop.server.terminate();
    desktop.server.waitForFinished(kWaitMs);
    return 0;
}
