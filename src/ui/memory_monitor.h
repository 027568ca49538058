#pragma once

#include "memory/clean_controller.h"
#include "memory/low_memory_watcher.h"
#include "memory/memory_history.h"
#include "platform/notifications.h"
#include "platform/physical_memory.h"
#include "ui/memory_history_window.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace modMain {
class Program;
}

namespace ui {

class frmMain;
class TrayIcon;

// What the program does on the main window's tick beside the window
// itself: the tray icon, the clean when memory runs low, and the memory
// history. Lives for the whole run, so the history and the wait after a
// clean outlast the main window's reloads.
class MemoryMonitor : public QObject
{
    Q_OBJECT

public:
    explicit MemoryMonitor(modMain::Program& program);
    ~MemoryMonitor() override;

    // A main window has loaded: it hides to the tray when minimised.
    void attach(frmMain& main);
    // The main window's tick, with the figures it has just shown.
    void tick(frmMain& main, const std::optional<kesto::PhysicalMemory>& memory);

    // Stores the share below which the main window cleans by itself, and
    // uses it from now on; false when it could not be stored (it is used
    // for this run all the same).
    bool setCleanBelow(int percent);
    int cleanBelow() const { return watcher_.thresholdPercent(); }

    // Shows and raises the window that is loaded, back where it was.
    void showLoadedWindow();
    // Shows the main window again where it was hidden to the tray; false
    // when it was not.
    bool bringBackFromTray();
    void showHistory();
    MemoryHistoryWindow* historyWindow() const { return historyWindow_; }

    // Tells the user `text` where the main window cannot: through the
    // desktop's notification service where there is one, else from the
    // tray.
    void announce(const QString& text);
    kesto::DesktopNotifications& notifications() { return *notifications_; }
    // Where monitors get their notification service from; tests give their
    // own. Empty: the desktop's.
    using NotificationsFactory = std::function<std::unique_ptr<kesto::DesktopNotifications>()>;
    static void setNotificationsFactory(NotificationsFactory factory);

    TrayIcon& tray() { return *tray_; }
    kesto::LowMemoryWatcher& watcher() { return watcher_; }
    const kesto::MemoryHistory& history() const { return history_; }

signals:
    // The share below which the program cleans by itself has changed,
    // from whichever menu or request.
    void cleanBelowChanged(int percent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cleanFromTray();
    void exitFromTray();
    void updateTrayMenu();
    void cleanFinished(kesto::CleanOrigin origin, const modCleanUp::CleanResult& result,
                       const QString& statusText);

    modMain::Program& program_;
    kesto::LowMemoryWatcher watcher_;
    kesto::MemoryHistory history_;
    std::unique_ptr<TrayIcon> tray_;
    std::unique_ptr<kesto::DesktopNotifications> notifications_;
    QPointer<MemoryHistoryWindow> historyWindow_;
    QPointer<frmMain> hiddenToTray_;
};

} // namespace ui
