// Shows the memory history window with a given number of cleans on screen
// and feeds it one reading a second, as the main window's tick does, for a
// given time; bench/history_cpu.sh measures what that costs.
//   history_window_bench CLEANS SECONDS
#include "memory/memory_history.h"
#include "ui/memory_history_window.h"

#include <QApplication>
#include <QTimer>

#include <cstdlib>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int cleans = argc > 1 ? std::atoi(argv[1]) : 400;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    constexpr std::uint64_t MiB = 1024 * 1024;

    kesto::MemoryHistory history;
    // Ten minutes of readings; the cleans spread over the newest of them.
    const int capacity = kesto::MemoryHistory::kCapacity;
    for (int i = 0; i < capacity; ++i) {
        history.addSample((3000 + (i * 37) % 2001) * MiB, 8192 * MiB);
        if (i >= capacity - cleans)
            history.addClean(i % 7 == 0 ? std::nullopt : std::optional<qint32>(i % 300));
    }

    ui::MemoryHistoryWindow window(history, QStringLiteral("Kesto Orvelle"));
    window.resize(window.sizeHint());
    window.show();

    int tick = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // The newest reading; a clean every so often keeps the count.
        history.addSample((3000 + (tick * 53) % 2001) * MiB, 8192 * MiB);
        if (cleans > 0 && tick % 2 == 0)
            history.addClean(tick % 300);
        window.historyChanged();
        if (++tick >= seconds)
            app.quit();
    });
    timer.start(1000);
    return app.exec();
}
