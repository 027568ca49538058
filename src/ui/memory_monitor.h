#pragma once

#include "memory/clean_controller.h"
#include "memory/clean_schedule.h"
#include "memory/low_memory_watcher.h"
#include "memory/memory_history.h"
#include "platform/global_hotkey.h"
#include "platform/notifications.h"
#include "platform/physical_memory.h"
#include "settings/hotkey.h"
#include "ui/hotkey_window.h"
#include "ui/memory_history_window.h"

#include <QAction>
#include <QObject>
#include <QPointer>

class QAction;

#include <functional>
#include <memory>
#include <optional>

namespace modMain {
class Program;
}

namespace ui {

class frmMain;
class SessionSettings;
class TrayIcon;

// What the program does on the main window's tick beside the window
// itself: the tray icon, the clean when memory runs low, the cleans on a
// schedule, the system-wide key, and the memory history. Lives for the whole run, so the history
// and the wait after a clean outlast the main window's reloads.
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
    // Stores the minutes between scheduled cleans, 0 for none, and uses
    // them from now on; false when they could not be stored.
    bool setCleanEvery(int minutes);
    // Takes and stores the system-wide key, or none; empty when it now
    // starts a clean, else why not (not stored, or not this program's).
    std::optional<QString> setHotkey(const std::optional<settings::Hotkey>& hotkey);
    int cleanEvery() const { return schedule_.intervalMinutes(); }
    // Takes the key chosen in the window, or none, only where it works,
    // and then stores it; else why not, with the key held before kept.
    std::optional<QString> chooseHotkey(const std::optional<settings::Hotkey>& hotkey);
    // Opens the window that records the system-wide key, or raises it.
    void showHotkeyWindow();
    HotkeyWindow* hotkeyWindow() const { return hotkeyWindow_; }

    // Starts the program with the main window loaded but not shown: in the
    // tray where the desktop has one, else minimised.
    void startHidden(frmMain& main);

    // "Close to Tray": stores whether closing the main window by its frame
    // hides it to the tray; false when it could not be stored (it holds
    // for this run all the same).
    bool setCloseToTray(bool on);
    QAction* closeToTrayAction() const { return closeToTray_; }
    // The user closes `main` by its frame: true when it has gone to the
    // tray instead (the setting is on and the desktop shows the icon), and
    // the program runs on; false when the close is to end the program.
    bool closeToTray(frmMain& main);

    // Shows and raises the window that is loaded, back where it was.
    void showLoadedWindow();
    // Shows the main window again where it was hidden to the tray; false
    // when it was not.
    bool bringBackFromTray();
    void showHistory();
    MemoryHistoryWindow* historyWindow() const { return historyWindow_; }
    // Cleans spare programs' memory from the next one on; stores the
    // choice and checks it in the menus. False when it could not be stored.
    bool setGentle(bool on);
    QAction* gentleAction() const { return gentleItem_; }

    // Tells the user `text` where the main window cannot: through the
    // desktop's notification service where there is one, else from the
    // tray.
    void announce(const QString& text);
    kesto::DesktopNotifications& notifications() { return *notifications_; }
    // Where monitors get their notification service from; tests give their
    // own. Empty: the desktop's.
    using NotificationsFactory = std::function<std::unique_ptr<kesto::DesktopNotifications>()>;
    static void setNotificationsFactory(NotificationsFactory factory);
    // Where monitors get their system-wide key from; empty: the platform's.
    using GlobalHotkeyFactory = std::function<std::unique_ptr<kesto::GlobalHotkey>()>;
    static void setGlobalHotkeyFactory(GlobalHotkeyFactory factory);

    TrayIcon& tray() { return *tray_; }
    SessionSettings& session() { return *session_; }
    kesto::LowMemoryWatcher& watcher() { return watcher_; }
    kesto::CleanSchedule& schedule() { return schedule_; }
    const kesto::MemoryHistory& history() const { return history_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cleanFromTray();
    void exitFromTray();
    void updateTrayMenu();
    void cleanFinished(kesto::CleanOrigin origin, const modCleanUp::CleanResult& result,
                       const QString& statusText);
    // One clean as the button makes it from "Clean System Memory", asked
    // for from `origin`; a refusal is told in the tray.
    void requestClean(kesto::CleanOrigin origin);
    void showNextScheduledClean();
    void trayAppeared();

    modMain::Program& program_;
    kesto::LowMemoryWatcher watcher_;
    kesto::CleanSchedule schedule_;
    kesto::MemoryHistory history_;
    std::unique_ptr<TrayIcon> tray_;
    std::unique_ptr<kesto::DesktopNotifications> notifications_;
    std::unique_ptr<SessionSettings> session_;
    QPointer<MemoryHistoryWindow> historyWindow_;
    QPointer<HotkeyWindow> hotkeyWindow_;
    QAction* gentleItem_ = nullptr;
    QPointer<frmMain> hiddenToTray_;
    QAction* closeToTray_ = nullptr;
    // Where the window went is told once a run, on the first close to the
    // tray.
    bool toldOfCloseToTray_ = false;
};

} // namespace ui
