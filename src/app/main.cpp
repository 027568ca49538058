#include "app/modMain.h"
#include "platform/display.h"
#include "platform/event_pump.h"
#include "platform/memory_claim.h"
#include "platform/pause.h"
#include "platform/physical_memory.h"
#include "platform/termination.h"
#include "settings/settings_store.h"

#include <QApplication>
#include <QIcon>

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

} // namespace

int main(int argc, char* argv[])
{
    if (const auto reason = kesto::missingDisplayReason()) {
        std::fprintf(stderr, "kesto-orvelle: %s\n", reason->c_str());
        return EXIT_FAILURE;
    }
    toolkitHandler = qInstallMessageHandler(reportFatalToolkitMessages);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kesto Orvelle"));
    QApplication::setDesktopFileName(QStringLiteral("org.example.KestoOrvelle"));
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                            .arg(KESTO_VERSION_MAJOR)
                                            .arg(KESTO_VERSION_MINOR)
                                            .arg(KESTO_VERSION_PATCH));

    const auto probe = kesto::makeSystemMemoryProbe();
    const auto claim = kesto::makeSystemMemoryClaim();
    kesto::QtEventPump pump;
    kesto::EventLoopPauser pauser;
    settings::SettingsStore store;

    modMain::Program program({*probe, *claim, pump, pauser, store},
                             [] { QCoreApplication::exit(0); });
    // However the program is asked to end, what the user set is kept.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &program,
                     &modMain::Program::unloadLoadedWindows);
    // Unloading first also stops an automatic run at its next step.
    kesto::watchTerminationRequests([&program] {
        program.unloadLoadedWindows();
        QCoreApplication::quit();
    });

    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/kesto-orvelle.svg")));
    modMain::Main(program);
    return app.exec();
}
