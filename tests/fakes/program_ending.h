#pragma once

// Every way a user or the desktop ends the program, for tests that end it
// in the middle of something and check that it ends cleanly.

#include "app/modMain.h"
#include "platform/termination.h"
#include "ui/frmMain.h"
#include "ui/memory_monitor.h"
#include "ui/tray_icon.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSysInfo>
#include <QTest>
#include <QTimer>

#include <csignal>

namespace fakes {

// The program a termination request ends; set by runUntilTheEnd().
inline modMain::Program* programToEnd = nullptr;

// Once per test program: termination requests end the program as main()
// has them do, and only the program's own ending ends it. The toolkit's
// own quit when the last window closes would arrive once the loop has
// ended and cut short every later wait.
inline void answerTerminationAsTheProgramDoes()
{
    QGuiApplication::setQuitOnLastWindowClosed(false);
    kesto::watchTerminationRequests([] {
        if (programToEnd)
            programToEnd->unloadLoadedWindows();
        QCoreApplication::quit();
    });
}

// The rows of a "how" column, one for each way of ending.
inline void addWaysToEnd()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("close by the frame") << QStringLiteral("close");
    QTest::newRow("Exit") << QStringLiteral("exit");
    QTest::newRow("tray's Exit") << QStringLiteral("tray exit");
    QTest::newRow("end of the session") << QStringLiteral("session end");
    if (QSysInfo::kernelType() != QLatin1String("winnt"))
        QTest::newRow("termination signal") << QStringLiteral("SIGTERM");
}

// Ends the program the way `how` names, from the event loop.
inline void endProgram(modMain::Program& program, const QString& how)
{
    QTimer::singleShot(0, &program, [&program, how] {
        if (how == QLatin1String("close"))
            program.loadedMainWindow()->close();
        else if (how == QLatin1String("exit"))
            program.loadedMainWindow()->mnuExitItem->trigger();
        else if (how == QLatin1String("tray exit"))
            program.memoryMonitor().tray().exitAction()->trigger();
        else if (how == QLatin1String("session end")) {
            // What the end of the desktop session does.
            program.unloadLoadedWindows();
            QCoreApplication::quit();
        } else {
            std::raise(SIGTERM);
        }
    });
}

// Runs the event loop until the program ends: its exit status, or 1 when
// it has not ended within 30 s (the loop would otherwise never return).
inline int runUntilTheEnd(modMain::Program& program)
{
    programToEnd = &program;
    QTimer lost;
    lost.setSingleShot(true);
    QObject::connect(&lost, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    lost.start(30'000);
    const int status = QCoreApplication::exec();
    programToEnd = nullptr;
    return status;
}

} // namespace fakes
