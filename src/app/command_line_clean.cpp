/*
 * Runs a set number of memory cleans without a window, one after another on the event loop, and
 * prints each pass's figure. The constructor ties the single-shot pause timer to the next clean
 * and the cleaner's finished signal to cleanEnded; start begins pass 1; cleanEnded reports, then
 * rearms the timer or emits finished. runCommandLineClean turns that signal into the application's
 * exit status.
 */
#include "app/command_line_clean.h"

#include <QCoreApplication>

#include <algorithm>

namespace kesto {
namespace {

// Another program can take more memory during a clean than the clean
// frees: nothing was released then, and the fall is told on a line of its
// own.
QString released(qint64 mebibytes)
{
    // A negative figure prints as 0: -30 gives "0 MB of memory released", and tellAFall then
    // reports the 30 MB fall.
    return QStringLiteral("%1 MB of memory released").arg(std::max<qint64>(mebibytes, 0));
}

void tellAFall(QTextStream& out, qint64 mebibytes)
{
    if (mebibytes < 0)
        out << QStringLiteral("Available memory fell by %1 MB during the clean.").arg(-mebibytes)
            << Qt::endl;
}

} // namespace

CommandLineClean::CommandLineClean(const CommandLineCleanServices& services, int passes,
                                   QTextStream& out, QTextStream& err, QObject* parent)
    : QObject(parent), cleaner_(services.clean), mode_(services.mode), passes_(passes), out_(out),
      err_(err)
{
    // Single-shot: only cleanEnded rearms it, once for each pass still to run.
    pause_.setSingleShot(true);
    pause_.setTimerType(Qt::PreciseTimer);
    pause_.setInterval(services.pauseBetweenPassesMs);
    connect(&pause_, &QTimer::timeout, this, [this] { cleaner_.start(mode_); });
    connect(&cleaner_, &modCleanUp::MemoryCleaner::finished, this, &CommandLineClean::cleanEnded);
}

void CommandLineClean::start()
{
    pass_ = 1;
    total_ = 0;
    cleaner_.start(mode_);
}

void CommandLineClean::cleanEnded(const modCleanUp::CleanResult& result)
{
    // A failure ends the whole run at once, with no later pass and no total.
    if (result.failed()) {
        if (passes_ > 1)
            err_ << QStringLiteral("kesto-orvelle: pass %1 of %2: ").arg(pass_).arg(passes_);
        else
            err_ << QStringLiteral("kesto-orvelle: ");
        err_ << QStringLiteral("the clean could not be made: ") << result.detail() << Qt::endl;
        emit finished(1);
        return;
    }
    const qint32 mebibytes = result.countedMB();
    // Negative figures add nothing, so passes of 40, -10 and 20 MB total 60 MB.
    total_ += std::max<qint64>(mebibytes, 0);
    if (passes_ == 1)
        out_ << released(mebibytes) << Qt::endl;
    else
        out_ << QStringLiteral("Pass %1 of %2: ").arg(pass_).arg(passes_) << released(mebibytes)
             << Qt::endl;
    if (const auto sources = result.sources())
        out_ << modCleanUp::describeSources(*sources) << Qt::endl;
    tellAFall(out_, mebibytes);
    if (pass_ < passes_) {
        ++pass_;
        pause_.start();
        return;
    }
    if (passes_ > 1)
        out_ << QStringLiteral("Total: ") << released(total_) << Qt::endl;
    emit finished(0);
}

int runCommandLineClean(const CommandLineCleanServices& services, int passes, QTextStream& out,
                        QTextStream& err)
{
    CommandLineClean clean(services, passes, out, err);
    // Queued, so exit reaches the loop only once exec below is running; exit called before exec
    // would do nothing.
    QObject::connect(&clean, &CommandLineClean::finished, QCoreApplication::instance(),
                     &QCoreApplication::exit, Qt::QueuedConnection);
    clean.start();
    return QCoreApplication::exec();
}

} // namespace kesto
