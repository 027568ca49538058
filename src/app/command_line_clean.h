#pragma once

#include "memory/clean_controller.h"
#include "memory/modCleanUp.h"

#include <QObject>
#include <QString>
#include <QTextStream>
#include <QTimer>

namespace kesto {

struct CommandLineCleanServices
{
    modCleanUp::CleanUpServices clean;
    // The pause between two passes, as in the window's automatic run;
    // tests make it short.
    int pauseBetweenPassesMs = CleanTimings{}.afterPassMs;
    // A gentle clean spares programs' memory (--gentle).
    ClaimMode mode = ClaimMode::Full;
};

// Makes `passes` cleans, exactly as the clean button makes each, printing
// each figure on `out` ("N MB of memory released", with a pass number and
// a total when there are several), followed, where the system tells, by
// where the memory came from. A clean during which available memory
// fell released 0 MB, and a line after it says by how much memory fell.
// A clean that cannot be made ends the
// run: its cause goes to `err` and the status is 1; otherwise 0. Runs on
// the event loop: the cleans end asynchronously and the pause between
// passes is a timer.
class CommandLineClean : public QObject
{
    Q_OBJECT

public:
    CommandLineClean(const CommandLineCleanServices& services, int passes, QTextStream& out,
                     QTextStream& err, QObject* parent = nullptr);

    // The first clean starts once the event loop runs.
    void start();

signals:
    void finished(int status);

private:
    void cleanEnded(const modCleanUp::CleanResult& result);

    modCleanUp::MemoryCleaner cleaner_;
    ClaimMode mode_;
    QTimer pause_;
    int passes_;
    int pass_ = 0;
    qint64 total_ = 0;
    QTextStream& out_;
    QTextStream& err_;
};

// Runs the clean in the application's own event loop and returns its exit
// status.
int runCommandLineClean(const CommandLineCleanServices& services, int passes, QTextStream& out,
                        QTextStream& err);

} // namespace kesto
