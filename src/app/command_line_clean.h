#pragma once

#include "memory/modCleanUp.h"
#include "platform/pause.h"

#include <QString>
#include <QTextStream>

#include <optional>

namespace kesto {

// What one clean came to: the mebibytes released, or why it could not be
// made.
struct CleanOutcome
{
    std::optional<qint32> releasedMiB;
    QString failure;
};

// One clean, exactly as the clean button makes it.
CleanOutcome cleanOnce(const modCleanUp::CleanUpServices& services);

struct CommandLineCleanServices
{
    modCleanUp::CleanUpServices clean;
    Pauser& pauser;
};

// The pause between two passes, as in the window's automatic run.
constexpr int kPauseBetweenPassesMs = 5000;

// Makes `passes` cleans, printing each figure on `out` ("N MB of memory
// released", with a pass number and a total when there are several). A
// clean during which available memory fell released 0 MB, and a line
// after it says by how much memory fell. A
// clean that cannot be made ends the run: its cause goes to `err` and the
// result is 1; otherwise 0.
int runCommandLineClean(const CommandLineCleanServices& services, int passes, QTextStream& out,
                        QTextStream& err);

} // namespace kesto
