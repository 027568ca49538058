/*
 * Names the application by its command name with a major.minor.patch version, and gives the GUI
 * application its desktop entry id for the window system to match windows.
 */
#include "app/program_identity.h"

#include "shared/desktop_identity.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace kesto {

void nameTheProgram()
{
    QCoreApplication::setApplicationName(kCommandName);
    // Each arg fills the lowest-numbered free marker, so the three parts land in major, minor,
    // patch order.
    QCoreApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                                .arg(KESTO_VERSION_MAJOR)
                                                .arg(KESTO_VERSION_MINOR)
                                                .arg(KESTO_VERSION_PATCH));
}

void nameTheDesktopEntry()
{
    QGuiApplication::setDesktopFileName(kDesktopEntryId);
}

} // namespace kesto
