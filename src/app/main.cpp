#include "app/command_line.h"
#include "app/instance_request.h"
#include "app/modMain.h"
#include "app/program_identity.h"
#include "app/request_answers.h"
#include "app/single_instance.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/launch_feedback.h"
#include "platform/memory_claim.h"
#include "platform/physical_memory.h"
#include "platform/termination.h"
#include "settings/settings_store.h"
#include "ui/deferred_icon_style.h"
#include "ui/frmMain.h"
#include "ui/logo.h"
#include "ui/memory_monitor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler toolkitHandler = nullptr;

// The toolkit ends the process with abort() when it cannot open a window;
// say so in one line and leave with an ordinary failure instead.
void reportFatalToolkitMessages(QtMsgType type, const QMessageLogContext& context,
                                const QString& message)
{
    if (type != QtFatalMsg) {
        toolkitHandler(type, context, message);
        return;
    }
    std::fprintf(stderr, "kesto-orvelle: cannot start: %s\n",
                 qUtf8Printable(message.section(QLatin1Char('\n'), 0, 0)));
    std::_Exit(EXIT_FAILURE);
}

QStringList argumentsOf(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// A later start: the running program acts on the request; this one says
// what went wrong, if anything, and leaves.
int passToRunningProgram(kesto::SingleInstance& instance, const kesto::InstanceMessage& request)
{
    QObject::connect(&instance, &kesto::SingleInstance::answered,
                     [&request](const QStringList& problems) {
                         for (const QString& problem : problems)
                             std::fprintf(stderr, "kesto-orvelle: %s\n", qUtf8Printable(problem));
                         // A running program that did not answer has not ended the launch
                         // either: the desktop's busy cursor would wait for its own timeout.
                         if (!problems.isEmpty())
                             kesto::endLaunchFeedback(request.value(kesto::request::kStartupId));
                         QCoreApplication::exit(problems.isEmpty() ? EXIT_SUCCESS : EXIT_FAILURE);
                     });
    instance.send(request);
    return QCoreApplication::exec();
}

// Help, version and the command-line clean: no display, no widgets.
int answerWithoutWindow(int argc, char* argv[], const kesto::CommandLine& commandLine,
                        const kesto::CommandLineRequest& request, const QString& startupId)
{
    kesto::useStartingConsoleForOutput();
    QCoreApplication app(argc, argv);
    kesto::nameTheProgram();

    using Action = kesto::CommandLineRequest::Action;
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (request.action == Action::SetAutostart) {
        const auto autostart = kesto::makeSessionAutostart(QCoreApplication::applicationFilePath());
        return kesto::answerSetAutostart(request, *autostart, err);
    }
    if (request.action == Action::StoreCleanBelow || request.action == Action::StoreCleanEvery ||
        request.action == Action::StoreHotkey) {
        // The running program uses the value at once; without one, it is
        // stored for the next start.
        {
            kesto::SingleInstance instance(kesto::SingleInstance::userFolder(),
                                           kesto::SingleInstance::currentDisplay());
            if (instance.start() == kesto::SingleInstance::Start::AlreadyRunning)
                return passToRunningProgram(instance, kesto::requestFor(request, startupId));
        }
        settings::SettingsStore store;
        return kesto::answerStoreSetting(request, store, err);
    }

    const auto probe = kesto::makeSystemMemoryProbe();
    const auto claim = kesto::makeSystemMemoryClaim();
    const int status =
        kesto::answerWithoutWindow(commandLine, request, {{*probe, *claim}}, out, err);
    // What is still buffered must reach its place too.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        if (status == EXIT_SUCCESS)
            std::fprintf(stderr, "kesto-orvelle: cannot write to standard output\n");
        return EXIT_FAILURE;
    }
    return status;
}

int showWindows(int argc, char* argv[], const kesto::CommandLineRequest& request,
                const QString& startupId)
{
    if (const auto reason = kesto::missingDisplayReason()) {
        std::fprintf(stderr, "kesto-orvelle: %s\n", reason->c_str());
        return EXIT_FAILURE;
    }
    toolkitHandler = qInstallMessageHandler(reportFatalToolkitMessages);

    // The main window's menu bar is part of its designed size, so it stays
    // in the window on desktops with a global menu too; and asking the
    // session bus whether there is one would hold up every start.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QApplication app(argc, argv);
    kesto::nameTheProgram();
    kesto::nameTheDesktopEntry();
    ui::deferOverflowIcons();

    // A later start passes its request to the program already running
    // instead of opening windows of its own.
    kesto::SingleInstance instance(kesto::SingleInstance::userFolder(),
                                   kesto::SingleInstance::currentDisplay());
    if (instance.start() == kesto::SingleInstance::Start::AlreadyRunning)
        return passToRunningProgram(instance, kesto::requestFor(request, startupId));

    const auto probe = kesto::makeSystemMemoryProbe();
    const auto claim = kesto::makeSystemMemoryClaim();
    settings::SettingsStore store;

    modMain::Program program({*probe, *claim, store}, [] { QCoreApplication::exit(0); });
    // However the program is asked to end, what the user set is kept, and
    // a clean in progress ends with its helper reaped.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &program,
                     &modMain::Program::unloadLoadedWindows);
    kesto::watchTerminationRequests([&program] {
        program.unloadLoadedWindows();
        QCoreApplication::quit();
    });
    instance.answerWith([&program](const kesto::InstanceMessage& asked) {
        return kesto::answerRequest(program, asked);
    });

    QApplication::setWindowIcon(ui::programIcon());
    if (request.hidden)
        modMain::MainHidden(program);
    else
        modMain::Main(program);
    // The toolkit ends the launch when the first window shows; a start in
    // the tray shows none.
    if (!program.loadedMainWindow()->isVisible() && !request.history)
        kesto::endLaunchFeedback(startupId);
    if (request.history)
        program.memoryMonitor().showHistory();
    return app.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    // Read before the toolkit connects to the display, which takes it from
    // the environment.
    const QString startupId = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    kesto::CommandLine commandLine;
    const auto request = commandLine.parse(argumentsOf(argc, argv));
    if (request.action != kesto::CommandLineRequest::Action::ShowWindow)
        return answerWithoutWindow(argc, argv, commandLine, request, startupId);
    return showWindows(argc, argv, request, startupId);
}
