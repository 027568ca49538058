#include "ui/memory_monitor.h"

#include "app/modMain.h"
#include "settings/persistent_settings.h"
#include "shared/desktop_identity.h"
#include "ui/frmMain.h"
#include "ui/frmSetClean.h"
#include "ui/logo.h"
#include "ui/memory_history_window.h"
#include "ui/tray_icon.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QTimer>

namespace ui {
namespace {

constexpr int kNotificationMs = 5000;
constexpr int kNotificationIconSide = 64;

MemoryMonitor::NotificationsFactory& notificationsFactory()
{
    static MemoryMonitor::NotificationsFactory factory;
    return factory;
}

} // namespace

void MemoryMonitor::setNotificationsFactory(NotificationsFactory factory)
{
    notificationsFactory() = std::move(factory);
}

MemoryMonitor::MemoryMonitor(modMain::Program& program)
    : program_(program), tray_(std::make_unique<TrayIcon>(program.ProgramName)),
      notifications_(notificationsFactory() ? notificationsFactory()()
                                            : kesto::makeDesktopNotifications())
{
    // A service that turns the message away leaves it to the tray.
    connect(notifications_.get(), &kesto::DesktopNotifications::failed, this,
            [this](const kesto::Notification& notification) { tray_->notify(notification.body); });
    watcher_.setThresholdPercent(program_.AppSettings.CleanBelow);
    tray_->showCleanBelow(watcher_.thresholdPercent());

    connect(tray_.get(), &TrayIcon::clicked, this, &MemoryMonitor::showLoadedWindow);
    connect(tray_->showAction(), &QAction::triggered, this, &MemoryMonitor::showLoadedWindow);
    connect(tray_->cleanAction(), &QAction::triggered, this, &MemoryMonitor::cleanFromTray);
    connect(tray_->historyAction(), &QAction::triggered, this, &MemoryMonitor::showHistory);
    connect(tray_->exitAction(), &QAction::triggered, this, &MemoryMonitor::exitFromTray);
    connect(tray_.get(), &TrayIcon::cleanBelowChosen, this, &MemoryMonitor::setCleanBelow);
    connect(tray_->menu(), &QMenu::aboutToShow, this, &MemoryMonitor::updateTrayMenu);
    auto& controller = program_.cleanController();
    connect(&controller, &kesto::CleanController::changed, this, &MemoryMonitor::updateTrayMenu);
    connect(&controller, &kesto::CleanController::cleanFinished, this,
            &MemoryMonitor::cleanFinished);
    updateTrayMenu();
}

MemoryMonitor::~MemoryMonitor()
{
    delete historyWindow_;
}

void MemoryMonitor::attach(frmMain& main)
{
    main.installEventFilter(this);
    updateTrayMenu();
}

bool MemoryMonitor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange) {
        auto* main = qobject_cast<frmMain*>(watched);
        // Hidden once the minimise is through; a click on the icon brings
        // it back. Without a tray it stays on the task bar as ever.
        if (main && main->isMinimized() && tray_->present())
            QTimer::singleShot(0, main, [this, main] {
                if (!main->isMinimized())
                    return;
                main->hide();
                hiddenToTray_ = main;
            });
    }
    return QObject::eventFilter(watched, event);
}

void MemoryMonitor::tick(frmMain& main, const std::optional<kesto::PhysicalMemory>& memory)
{
    if (memory) {
        history_.addSample(memory->available, memory->total);
        tray_->showFigures(*memory);
        if (historyWindow_)
            historyWindow_->historyChanged();
    }
    updateTrayMenu();
    // A tray that went away must not keep the window out of reach.
    if (hiddenToTray_ == &main && !main.isVisible() && !tray_->present())
        showLoadedWindow();
    auto& controller = program_.cleanController();
    const bool mayClean = !controller.whyNot() && program_.loadedMainWindow() == &main;
    // One clean exactly as the button makes it from "Clean System Memory".
    if (watcher_.tick(memory, mayClean))
        controller.requestClean(kesto::CleanOrigin::LowMemory);
}

void MemoryMonitor::cleanFinished(kesto::CleanOrigin origin, const modCleanUp::CleanResult& result,
                                  const QString& statusText)
{
    // The wait before the next clean when memory stays low starts once
    // this one has ended.
    if (origin == kesto::CleanOrigin::LowMemory)
        watcher_.cleaned();
    history_.addClean(result.releasedMB());
    updateTrayMenu();
    if (historyWindow_)
        historyWindow_->historyChanged();
    const frmMain* main = program_.loadedMainWindow();
    if (main && (main->isMinimized() || !main->isVisible()))
        announce(statusText);
}

// Never the tray's own message where a notification service runs: with a
// StatusNotifier host, that swaps the gauge for a generic icon while the
// message shows, and with an XEmbed tray it draws a balloon of the
// toolkit's beside the desktop's notification.
void MemoryMonitor::announce(const QString& text)
{
    if (!notifications_->available()) {
        tray_->notify(text);
        return;
    }
    kesto::Notification notification;
    notification.appName = program_.ProgramName;
    notification.summary = program_.ProgramName;
    notification.body = text;
    notification.iconName = kesto::kDesktopEntryId;
    notification.image = programIcon().pixmap(kNotificationIconSide).toImage();
    notification.desktopEntry = kesto::kDesktopEntryId;
    notification.timeoutMs = kNotificationMs;
    notifications_->notify(notification);
}

bool MemoryMonitor::setCleanBelow(int percent)
{
    if (!settings::setting(settings::Key::CleanBelow).allows(percent))
        return false;
    program_.AppSettings.CleanBelow = percent;
    const bool stored =
        settings::SaveSetting(program_.services.store, settings::Key::CleanBelow, percent);
    watcher_.setThresholdPercent(percent);
    tray_->showCleanBelow(percent);
    emit cleanBelowChanged(percent);
    return stored;
}

// Follows the clean button: its caption, and whether a clean may start
// now, which a clean or an automatic run in progress does not allow.
void MemoryMonitor::updateTrayMenu()
{
    const auto& controller = program_.cleanController();
    QAction* clean = tray_->cleanAction();
    clean->setText(controller.cleanButtonCaption());
    clean->setEnabled(program_.loadedMainWindow() && !controller.whyNot());
}

void MemoryMonitor::cleanFromTray()
{
    if (program_.loadedMainWindow())
        program_.cleanController().pressCleanButton(kesto::CleanOrigin::Tray);
}

void MemoryMonitor::exitFromTray()
{
    if (frmMain* main = program_.loadedMainWindow()) {
        main->mnuExitItem->trigger();
        return;
    }
    // Closing the settings window, the last one loaded, ends the program
    // after it has stored its values.
    if (program_.loadedSettingsWindow()) {
        program_.unloadLoadedWindows();
        return;
    }
    program_.End();
}

void MemoryMonitor::showLoadedWindow()
{
    QWidget* window = program_.loadedSettingsWindow();
    if (!window)
        window = program_.loadedMainWindow();
    if (!window)
        return;
    hiddenToTray_ = nullptr;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

bool MemoryMonitor::bringBackFromTray()
{
    if (!hiddenToTray_ || hiddenToTray_->isVisible())
        return false;
    showLoadedWindow();
    return true;
}

void MemoryMonitor::showHistory()
{
    if (!historyWindow_) {
        historyWindow_ = new MemoryHistoryWindow(history_, program_.ProgramName);
        historyWindow_->resize(historyWindow_->sizeHint());
    }
    historyWindow_->show();
    historyWindow_->raise();
    historyWindow_->activateWindow();
}

} // namespace ui
