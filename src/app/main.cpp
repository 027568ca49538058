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
#include <QList>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

namespace {

QtMessageHandler toolkitHandler = nullptr;

// What the toolkit says while it opens the display, held back until it
// has: one that cannot be opened is told in several lines before the
// toolkit gives up, and the first of them names the cause.
struct HeldMessage
{
    QtMsgType type;
    QByteArray category;
    QString text;
};
bool holdingToolkitMessages = false;
QList<HeldMessage> heldToolkitMessages;

// The toolkit ends the process with abort() when it cannot open a window;
// say so in one line and leave with an ordinary failure instead.
void reportFatalToolkitMessages(QtMsgType type, const QMessageLogContext& context,
                                const QString& message)
{
    if (type != QtFatalMsg) {
        if (holdingToolkitMessages)
            heldToolkitMessages.append({type, QByteArray(context.category), message});
        else
            toolkitHandler(type, context, message);
        return;
    }
    const QString cause =
        heldToolkitMessages.isEmpty() ? message : heldToolkitMessages.constFirst().text;
    std::fprintf(stderr, "kesto-orvelle: cannot start: %s\n",
                 qUtf8Printable(cause.section(QLatin1Char('\n'), 0, 0)));
    std::_Exit(EXIT_FAILURE);
}

// The display is open: what the toolkit said meanwhile is said now.
void releaseToolkitMessages()
{
    holdingToolkitMessages = false;
    for (const HeldMessage& held : std::exchange(heldToolkitMessages, {})) {
        const QMessageLogContext context(nullptr, 0, nullptr, held.category.constData());
        toolkitHandler(held.type, context, held.text);
    }
}

QStringList argumentsOf(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// A later start: the running program acts on the request; this one says
// what went wrong, if anything, and leaves. When the running program ends
// without answering, `becameFirst` runs instead, and the start goes on.
void passToRunningProgram(kesto::SingleInstance& instance, const kesto::InstanceMessage& request,
                          const std::function<void()>& becameFirst)
{
    // A running program that did not answer has not ended the launch either:
    // the desktop's busy cursor would wait for its own timeout.
    QObject::connect(
        &instance, &kesto::SingleInstance::answered,
        [startupId = request.value(kesto::request::kStartupId)](const QStringList& problems) {
            for (const QString& problem : problems)
                std::fprintf(stderr, "kesto-orvelle: %s\n", qUtf8Printable(problem));
            if (!problems.isEmpty())
                kesto::endLaunchFeedback(startupId);
            QCoreApplication::exit(problems.isEmpty() ? EXIT_SUCCESS : EXIT_FAILURE);
        });
    QObject::connect(&instance, &kesto::SingleInstance::becameFirst, becameFirst);
    instance.send(request);
}

// The program with its windows, in the first instance. From the moment it
// begins to end it answers no later start: that one waits for it to go and
// opens the windows itself.
class FirstInstance
{
public:
    FirstInstance(kesto::SingleInstance& instance, const kesto::CommandLineRequest& request,
                  const QString& startupId)
        : probe_(kesto::makeSystemMemoryProbe()), claim_(kesto::makeSystemMemoryClaim()),
          program_({*probe_, *claim_, store_}, [&instance] {
              instance.stopAnswering();
              QCoreApplication::exit(0);
          })
    {
        // However the program is asked to end, what the user set is kept,
        // and a clean in progress ends with its helper reaped.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, &instance,
                         &kesto::SingleInstance::stopAnswering);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, &program_,
                         &modMain::Program::unloadLoadedWindows);
        kesto::watchTerminationRequests([this, &instance] {
            instance.stopAnswering();
            program_.unloadLoadedWindows();
            QCoreApplication::quit();
        });
        instance.answerWith([this](const kesto::InstanceMessage& asked) {
            return kesto::answerRequest(program_, asked);
        });

        QApplication::setWindowIcon(ui::programIcon());
        if (request.hidden)
            modMain::MainHidden(program_);
        else
            modMain::Main(program_);
        // The toolkit ends the launch when the first window shows; a start
        // in the tray shows none.
        if (!program_.loadedMainWindow()->isVisible() && !request.history)
            kesto::endLaunchFeedback(startupId);
        if (request.history)
            program_.memoryMonitor().showHistory();
    }

private:
    std::unique_ptr<kesto::MemoryProbe> probe_;
    std::unique_ptr<kesto::MemoryClaim> claim_;
    settings::SettingsStore store_;
    modMain::Program program_;
};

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
            if (instance.start() == kesto::SingleInstance::Start::AlreadyRunning) {
                // A program that was ending has gone: the value is stored
                // here, after whatever it stored at its end.
                bool stillToStore = false;
                passToRunningProgram(instance, kesto::requestFor(request, startupId),
                                     [&stillToStore] {
                                         stillToStore = true;
                                         QCoreApplication::exit(EXIT_SUCCESS);
                                     });
                const int status = QCoreApplication::exec();
                if (!stillToStore)
                    return status;
            }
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
    holdingToolkitMessages = true;
    QApplication app(argc, argv);
    releaseToolkitMessages();
    kesto::nameTheProgram();
    kesto::nameTheDesktopEntry();
    ui::deferOverflowIcons();

    // A later start passes its request to the program already running
    // instead of opening windows of its own. Ended before the instance, the
    // program has stored everything before the next start may read it.
    kesto::SingleInstance instance(kesto::SingleInstance::userFolder(),
                                   kesto::SingleInstance::currentDisplay());
    std::unique_ptr<FirstInstance> first;
    if (instance.start() == kesto::SingleInstance::Start::First)
        first = std::make_unique<FirstInstance>(instance, request, startupId);
    else
        passToRunningProgram(instance, kesto::requestFor(request, startupId), [&] {
            first = std::make_unique<FirstInstance>(instance, request, startupId);
        });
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
