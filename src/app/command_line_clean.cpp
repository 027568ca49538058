#include "app/command_line_clean.h"

namespace kesto {
namespace {

QString released(qint64 mebibytes)
{
    return QStringLiteral("%1 MB of memory released").arg(mebibytes);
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
        total += *outcome.releasedMiB;
        if (passes == 1)
            out << released(*outcome.releasedMiB) << Qt::endl;
        else
            out << QStringLiteral("Pass %1 of %2: ").arg(pass).arg(passes)
                << released(*outcome.releasedMiB) << Qt::endl;
    }
    if (passes > 1)
        out << QStringLiteral("Total: ") << released(total) << Qt::endl;
    return 0;
}

} // namespace kesto
