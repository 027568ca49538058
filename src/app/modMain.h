#pragma once

#include "memory/clean_controller.h"
#include "platform/memory_claim.h"
#include "platform/physical_memory.h"
#include "settings/app_settings.h"
#include "settings/settings_store.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace ui {
class frmMain;
class frmSetClean;
class frmHelpCont;
class MemoryMonitor;
} // namespace ui

// Start-up, the values every window shares, and the window instances.
namespace modMain {

// What the windows work with; tests hand in their own.
struct Services
{
    kesto::MemoryProbe& probe;
    kesto::MemoryClaim& claim;
    settings::SettingsStore& store;
    // The automatic run's pauses; tests make them short.
    kesto::CleanTimings timings = {};
};

// One run of the program.
class Program : public QObject
{
    Q_OBJECT

public:
    // `end` stops the program at once, without further unload work.
    Program(Services services, std::function<void()> end);
    ~Program() override;

    QString ProgramName;
    QString MessageTitle;
    settings::AppSettingsRecord AppSettings;
    Services services;

    // The main window's instance, built afresh when it was released.
    ui::frmMain* mainWindow();
    // The instance while it is loaded, else null.
    ui::frmMain* loadedMainWindow() const;
    void releaseMainWindow();

    ui::frmSetClean* settingsWindow();
    ui::frmSetClean* loadedSettingsWindow() const;
    void releaseSettingsWindow();

    // The two windows take each other's place: the one shown opens where
    // the other stood, then the other unloads.
    void switchToSettings(ui::frmMain& main);
    void switchToMain(ui::frmSetClean& settingsWindow);

    // The About and Help windows, modal over `owner`. About is built afresh
    // each time; the Help window is kept and filled again.
    void showAbout(QWidget* owner);
    void showHelp(QWidget* owner);
    ui::frmHelpCont* helpWindow() const;

    // Ends whatever clean runs (its helper is ended and reaped), then the
    // program.
    void End();

    // Ends the program when neither the main nor the settings window is
    // loaded any more.
    void endIfNoWindowLoaded();

    // The only thing that starts a clean; lives for the whole run.
    kesto::CleanController& cleanController() { return cleanController_; }

    // The tray icon, the clean when memory runs low and the memory history,
    // built on first use and kept for the whole run.
    ui::MemoryMonitor& memoryMonitor();

    // Runs the unload work of whatever window is loaded, as a close would,
    // and ends whatever clean runs: for the end of the desktop session and
    // for termination signals.
    void unloadLoadedWindows();

private:
    std::function<void()> end_;
    kesto::CleanController cleanController_;
    QPointer<ui::frmMain> frmMain_;
    QPointer<ui::frmSetClean> frmSetClean_;
    QPointer<ui::frmHelpCont> frmHelpCont_;
    std::unique_ptr<ui::MemoryMonitor> memoryMonitor_;
};

// Sets ProgramName, then shows the main window.
void Main(Program& program);

// As Main, but the main window loads without showing: the program starts
// in the tray where the desktop has one, else with the window minimised.
void MainHidden(Program& program);

} // namespace modMain
