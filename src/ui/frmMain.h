#pragma once

#include "platform/physical_memory.h"
#include "tooltip/attach_tooltips.h"
#include "ui/form_window.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <optional>

namespace modMain {
class Program;
}

namespace ui {

class ChoiceMenu;

// The window the program opens with: the two memory figures, the clean
// button, the menus, and the one-second timer that refreshes the figures
// and starts the automatic run. What the clean area shows, and whether a
// clean may start, comes from the program's clean controller: the window
// only renders it and passes the user's requests on.
class frmMain : public FormWindow
{
    Q_OBJECT

public:
    explicit frmMain(modMain::Program& program, QWidget* parent = nullptr);
    ~frmMain() override;

    void ShowMemoryStatus();
    // A click on the clean button or "Manually Clean Memory".
    void CleanButtonAction();
    void DisableCleanControls();
    void EnableCleanControls();
    void ResetWindowPlacement();
    void SaveWindowState();

    // The controls, as designed.
    QLabel* Label1;
    QLabel* Label2;
    QLabel* lblTotalSystMem;
    QLabel* lblAvailSystMem;
    QLabel* lblClean;
    QPushButton* cmdClean;
    QLabel* lblPassCount;
    QTimer* Timer1;

    QMenu* mnuFileItem;
    QAction* mnuExitItem;
    QMenu* mnuMenuItem;
    QAction* mnuStartAutoCleanMemoryItem;
    QAction* mnuManuallyCleanMemoryItem;
    QMenu* mnuSettingsItem;
    QAction* mnuSetCleanSystemMemoryItem;
    // Beside the designed items: the memory history, and the share of
    // memory below which the program cleans by itself.
    QAction* mnuMemoryHistoryItem;
    QMenu* mnuCleanBelowItem;
    ChoiceMenu* cleanBelowChoices;
    QMenu* mnuHelpItem;
    QAction* mnuContentsItem;
    QAction* mnuAboutItem;

    bool AutoRunDone = false;

    // Every control and menu item, in design order.
    QList<QObject*> Controls() const;
    // The balloon tooltips of this window's controls, by control name.
    tooltip::ToolTipCollection ToolTips;

protected:
    void unloadWork() override;
    void afterClose() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void buildMonitorMenus();
    void Load();
    void Timer1Tick();
    void AutoCleanStartCheck();
    void showCleanState();
    void mnuExitItemClick();
    void centreOnScreen();
    bool placementIsUsable(const settings::AppSettingsRecord& placement) const;
    void disableCleanButton();
    void enableCleanButton();

    modMain::Program& program_;
    // "Start Auto Clean Memory" is offered while the automatic mode is on.
    bool autoModeOn_ = false;
    bool cleanButtonHadFocus_ = false;
    // What a screen reader hears of the clean button beside its caption:
    // its balloon's text.
    QString cleanButtonDescription_;
    bool probeFailureReported_ = false;
    // What ShowMemoryStatus read last, for the tray and the history.
    std::optional<kesto::PhysicalMemory> lastReading_;
};

} // namespace ui
