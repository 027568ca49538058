#include "app/command_line_clean.h"

#include <QCoreApplication>

namespace kesto {
namespace {

QString released(qint64 mebibytes)
{
    return QStringLiteral("%1 MB of memory released").arg(mebibytes);
}

} // namespace

CommandLineClean::CommandLineClean(const CommandLineCleanServices& services, int passes,
                                   QTextStream& out, QTextStream& err, QObject* parent)
    : QObject(parent), cleaner_(services.clean), passes_(passes), out_(out), err_(err)
{
    pause_.setSingleShot(true);
    pause_.setTimerType(Qt::PreciseTimer);
    pause_.setInterval(services.pauseBetweenPassesMs);
    connect(&pause_, &QTimer::timeout, &cleaner_, &modCleanUp::MemoryCleaner::start);
    connect(&cleaner_, &modCleanUp::MemoryCleaner::finished, this, &CommandLineClean::cleanEnded);
}

void CommandLineClean::start()
{
    pass_ = 1;
    total_ = 0;
    cleaner_.start();
}

void CommandLineClean::cleanEnded(const modCleanUp::CleanResult& result)
{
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
    total_ += mebibytes;
    if (passes_ == 1)
        out_ << released(mebibytes) << Qt::endl;
    else
        out_ << QStringLiteral("Pass %1 of %2: ").arg(pass_).arg(passes_) << released(mebibytes)
             << Qt::endl;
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
    QObject::connect(&clean, &CommandLineClean::finished, QCoreApplication::instance(),
                     &QCoreApplication::exit, Qt::QueuedConnection);
    clean.start();
    return QCoreApplication::exec();
}

} // namespace kesto
