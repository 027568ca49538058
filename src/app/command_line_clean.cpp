#include "app/command_line_clean.h"

#include <algorithm>

namespace kesto {
namespace {

// Another program can take more memory during a clean than the clean
// frees: nothing was released then, and the fall is told on a line of its
// own.
QString released(qint64 mebibytes)
{
    return QStringLiteral("%1 MB of memory released").arg(std::max<qint64>(mebibytes, 0));
}

void tellAFall(QTextStream& out, qint64 mebibytes)
{
    if (mebibytes < 0)
        out << QStringLiteral("Available memory fell by %1 MB during the clean.").arg(-mebibytes)
            << Qt::endl;
}

} // namespace

CleanOutcome cleanOnce(const modCleanUp::CleanUpServices& services)
{
    const modCleanUp::CleanResult result = modCleanUp::CleanMemory(services);
    if (result.failed())
        return {std::nullopt, QStringLiteral("the clean could not be made: ") + result.detail()};
    return {result.releasedMB(), QString()};
}

int runCommandLineClean(const CommandLineCleanServices& services, int passes, QTextStream& out,
                        QTextStream& err)
{
    qint64 total = 0;
    for (int pass = 1; pass <= passes; ++pass) {
        if (pass > 1)
            services.pauser.pause(kPauseBetweenPassesMs);
        const CleanOutcome outcome = cleanOnce(services.clean);
        if (!outcome.releasedMiB) {
            if (passes > 1)
                err << QStringLiteral("kesto-orvelle: pass %1 of %2: ").arg(pass).arg(passes);
            else
                err << QStringLiteral("kesto-orvelle: ");
            err << outcome.failure << Qt::endl;
            return 1;
        }
        total += std::max<qint64>(*outcome.releasedMiB, 0);
        if (passes == 1)
            out << released(*outcome.releasedMiB) << Qt::endl;
        else
            out << QStringLiteral("Pass %1 of %2: ").arg(pass).arg(passes)
                << released(*outcome.releasedMiB) << Qt::endl;
        tellAFall(out, *outcome.releasedMiB);
    }
    if (passes > 1)
        out << QStringLiteral("Total: ") << released(total) << Qt::endl;
    return 0;
}

} // namespace kesto
