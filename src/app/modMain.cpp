#include "app/modMain.h"

#include "app/resources.h"
#include "settings/persistent_settings.h"
#include "ui/frmAbout.h"
#include "ui/frmHelpCont.h"
#include "ui/frmMain.h"
#include "ui/frmSetClean.h"
#include "ui/memory_monitor.h"

namespace modMain {

Program::Program(Services services, std::function<void()> end)
    : services(services), end_(std::move(end)),
      cleanController_({services.probe, services.claim}, AppSettings, services.timings)
{
    kesto::initResources();
}

Program::~Program()
{
    // Ending the program does no further unload work.
    delete frmMain_;
    delete frmSetClean_;
    delete frmHelpCont_;
}

ui::frmMain* Program::mainWindow()
{
    if (!frmMain_)
        frmMain_ = new ui::frmMain(*this);
    return frmMain_;
}

ui::frmMain* Program::loadedMainWindow() const
{
    return frmMain_;
}

void Program::releaseMainWindow()
{
    if (frmMain_)
        frmMain_->deleteLater();
    frmMain_ = nullptr;
}

ui::frmSetClean* Program::settingsWindow()
{
    if (!frmSetClean_) {
        // The settings window takes the main window's place: a clean or a
        // run in progress ends, and nothing starts until it is gone.
        cleanController_.cancel();
        cleanController_.setSettingsWindowOpen(true);
        frmSetClean_ = new ui::frmSetClean(*this);
    }
    return frmSetClean_;
}

ui::frmSetClean* Program::loadedSettingsWindow() const
{
    return frmSetClean_;
}

void Program::releaseSettingsWindow()
{
    if (frmSetClean_)
        frmSetClean_->deleteLater();
    frmSetClean_ = nullptr;
    cleanController_.setSettingsWindowOpen(false);
}

void Program::switchToSettings(ui::frmMain& main)
{
    main.storeGeometry(AppSettings);
    settingsWindow()->show();
    // Unloaded first: a close of the program's own never goes to the tray.
    main.Unload();
    main.close();
}

void Program::switchToMain(ui::frmSetClean& settingsWindow)
{
    settingsWindow.storeGeometry(AppSettings);
    mainWindow()->show();
    settingsWindow.close();
}

void Program::showAbout(QWidget* owner)
{
    ui::frmAbout about(*this, owner);
    about.exec();
}

void Program::showHelp(QWidget* owner)
{
    if (!frmHelpCont_)
        frmHelpCont_ = new ui::frmHelpCont();
    // Kept between showings, so it belongs to no window that may unload.
    frmHelpCont_->setParent(owner, frmHelpCont_->windowFlags());
    frmHelpCont_->Load(*this);
    frmHelpCont_->exec();
    if (frmHelpCont_)
        frmHelpCont_->setParent(nullptr, frmHelpCont_->windowFlags());
}

ui::frmHelpCont* Program::helpWindow() const
{
    return frmHelpCont_;
}

void Program::End()
{
    cleanController_.cancel();
    end_();
}

void Program::endIfNoWindowLoaded()
{
    if (!frmMain_ && !frmSetClean_)
        End();
}

ui::MemoryMonitor& Program::memoryMonitor()
{
    if (!memoryMonitor_)
        memoryMonitor_ = std::make_unique<ui::MemoryMonitor>(*this);
    return *memoryMonitor_;
}

void Program::unloadLoadedWindows()
{
    cleanController_.cancel();
    // Unloading lets go of the window; it goes once it has closed.
    if (ui::frmMain* main = frmMain_) {
        main->Unload();
        main->close();
    }
    if (frmSetClean_)
        frmSetClean_->close();
}

void Main(Program& program)
{
    program.ProgramName = QStringLiteral("Kesto Orvelle");
    program.mainWindow()->show();
}

void MainHidden(Program& program)
{
    program.ProgramName = QStringLiteral("Kesto Orvelle");
    ui::frmMain* main = program.mainWindow();
    program.memoryMonitor().startHidden(*main);
}

} // namespace modMain
