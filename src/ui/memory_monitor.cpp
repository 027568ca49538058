#include "ui/memory_monitor.h"

#include "app/modMain.h"
#include "settings/persistent_settings.h"
#include "shared/desktop_identity.h"
#include "ui/frmMain.h"
#include "ui/frmSetClean.h"
#include "ui/hotkey_window.h"
#include "ui/logo.h"
#include "ui/memory_history_window.h"
#include "ui/session_settings.h"
#include "ui/tray_icon.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTime>
#include <QTimer>
#include <QWindow>

#include <utility>

namespace ui {
namespace {

// Minimises its window the first time the desktop exposes it, then goes.
class MinimiseOnceShown : public QObject
{
public:
    explicit MinimiseOnceShown(QWidget* window) : QObject(window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, window_, [window = window_] { window->showMinimized(); });
            deleteLater();
        }
        return false;
    }

private:
    QWidget* window_;
};

constexpr int kNotificationMs = 5000;
constexpr int kNotificationIconSide = 64;

const QString kStillRunningInTheTray =
    QStringLiteral("Kesto Orvelle is still running in the tray. Click its icon to bring the "
                   "window back, or choose Exit in the icon's menu to end it.");

MemoryMonitor::NotificationsFactory& notificationsFactory()
{
    static MemoryMonitor::NotificationsFactory factory;
    return factory;
}

MemoryMonitor::GlobalHotkeyFactory& globalHotkeyFactory()
{
    static MemoryMonitor::GlobalHotkeyFactory factory;
    return factory;
}

} // namespace

void MemoryMonitor::setNotificationsFactory(NotificationsFactory factory)
{
    notificationsFactory() = std::move(factory);
}

void MemoryMonitor::setGlobalHotkeyFactory(GlobalHotkeyFactory factory)
{
    globalHotkeyFactory() = std::move(factory);
}

MemoryMonitor::MemoryMonitor(modMain::Program& program)
    : program_(program), tray_(std::make_unique<TrayIcon>(program.ProgramName)),
      notifications_(notificationsFactory() ? notificationsFactory()()
                                            : kesto::makeDesktopNotifications()),
      session_(std::make_unique<SessionSettings>(
          kesto::makeSessionAutostart(QCoreApplication::applicationFilePath()),
          globalHotkeyFactory() ? globalHotkeyFactory()() : kesto::makeGlobalHotkey()))
{
    // A service that turns the message away leaves it to the tray.
    connect(notifications_.get(), &kesto::DesktopNotifications::failed, this,
            [this](const kesto::Notification& notification) { tray_->notify(notification.body); });
    watcher_.setThresholdPercent(program_.AppSettings.CleanBelow);
    tray_->showCleanBelow(watcher_.thresholdPercent());
    schedule_.setIntervalMinutes(program_.AppSettings.CleanEvery);
    tray_->showCleanEvery(schedule_.intervalMinutes());
    gentleItem_ = new QAction(QStringLiteral("Gentle Clean (Spare Programs)"), this);
    gentleItem_->setObjectName(QStringLiteral("gentleCleanItem"));
    gentleItem_->setCheckable(true);
    gentleItem_->setChecked(program_.AppSettings.Gentle > 0);
    connect(gentleItem_, &QAction::triggered, this, &MemoryMonitor::setGentle);
    closeToTray_ = new QAction(QStringLiteral("Close to Tray"), this);
    closeToTray_->setObjectName(QStringLiteral("closeToTrayItem"));
    closeToTray_->setCheckable(true);
    closeToTray_->setChecked(program_.AppSettings.CloseToTray != 0);
    connect(closeToTray_, &QAction::triggered, this, &MemoryMonitor::setCloseToTray);
    tray_->addSessionItems(
        {gentleItem_, session_->startAtLoginAction(), closeToTray_, session_->hotkeyAction()});
    session_->setHotkey(settings::readHotkey(program_.services.store));

    connect(tray_.get(), &TrayIcon::clicked, this, &MemoryMonitor::showLoadedWindow);
    connect(tray_.get(), &TrayIcon::appeared, this, &MemoryMonitor::trayAppeared);
    connect(tray_->showAction(), &QAction::triggered, this, &MemoryMonitor::showLoadedWindow);
    connect(tray_->cleanAction(), &QAction::triggered, this, &MemoryMonitor::cleanFromTray);
    connect(tray_->historyAction(), &QAction::triggered, this, &MemoryMonitor::showHistory);
    connect(tray_->exitAction(), &QAction::triggered, this, &MemoryMonitor::exitFromTray);
    connect(tray_.get(), &TrayIcon::cleanBelowChosen, this, &MemoryMonitor::setCleanBelow);
    connect(tray_.get(), &TrayIcon::cleanEveryChosen, this, &MemoryMonitor::setCleanEvery);
    connect(tray_.get(), &TrayIcon::doubleClicked, this,
            [this] { requestClean(kesto::CleanOrigin::Tray); });
    // Once the menu it was chosen from has closed and given the focus
    // back, so the window opens with the keyboard.
    connect(session_->hotkeyAction(), &QAction::triggered, this, &MemoryMonitor::showHotkeyWindow,
            Qt::QueuedConnection);
    connect(session_.get(), &SessionSettings::hotkeyPressed, this,
            [this] { requestClean(kesto::CleanOrigin::Hotkey); });
    connect(session_.get(), &SessionSettings::startAtLoginFailed, this, [](const QString& cause) {
        // Told, not asked: no event loop of its own.
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Kesto Orvelle"), cause,
                                    QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    connect(tray_->menu(), &QMenu::aboutToShow, this, &MemoryMonitor::updateTrayMenu);
    connect(tray_->menu(), &QMenu::aboutToShow, session_.get(),
            &SessionSettings::refreshStartAtLogin);
    auto& controller = program_.cleanController();
    connect(&controller, &kesto::CleanController::changed, this, &MemoryMonitor::updateTrayMenu);
    connect(&controller, &kesto::CleanController::cleanFinished, this,
            &MemoryMonitor::cleanFinished);
    updateTrayMenu();
    showNextScheduledClean();
}

MemoryMonitor::~MemoryMonitor()
{
    delete historyWindow_;
    delete hotkeyWindow_;
}

void MemoryMonitor::attach(frmMain& main)
{
    main.installEventFilter(this);
    // The Settings menu offers the session's items too, shared with the
    // tray: one state, whichever menu shows it.
    main.mnuSettingsItem->addMenu(tray_->cleanBelowMenu());
    main.mnuSettingsItem->addMenu(tray_->cleanEveryMenu());
    main.mnuSettingsItem->addAction(gentleItem_);
    main.mnuSettingsItem->addAction(session_->startAtLoginAction());
    main.mnuSettingsItem->addAction(closeToTray_);
    main.mnuSettingsItem->addAction(session_->hotkeyAction());
    connect(main.mnuSettingsItem, &QMenu::aboutToShow, session_.get(),
            &SessionSettings::refreshStartAtLogin);
    updateTrayMenu();
}

void MemoryMonitor::startHidden(frmMain& main)
{
    if (tray_->present() || tray_->trayAvailable()) {
        // The icon comes with the first tick's figures; a tray that is not
        // there after all brings the window back on that tick.
        hiddenToTray_ = &main;
        return;
    }
    // Shown first, then minimised once the desktop shows it: a window
    // mapped already minimised opens normal under some window managers.
    main.show();
    if (QWindow* window = main.windowHandle())
        window->installEventFilter(new MinimiseOnceShown(&main));
}

// A main window minimised for want of a tray (started with --hidden before
// the panel, or minimised while there was none) goes where it would have
// gone had the tray been there.
void MemoryMonitor::trayAppeared()
{
    frmMain* main = program_.loadedMainWindow();
    if (!main || !main->isVisible() || !main->isMinimized())
        return;
    main->hide();
    hiddenToTray_ = main;
}

bool MemoryMonitor::setCloseToTray(bool on)
{
    program_.AppSettings.CloseToTray = on ? 1 : 0;
    closeToTray_->setChecked(on);
    return settings::SaveSetting(program_.services.store, settings::Key::CloseToTray,
                                 program_.AppSettings.CloseToTray);
}

bool MemoryMonitor::closeToTray(frmMain& main)
{
    if (program_.AppSettings.CloseToTray == 0 || !tray_->present())
        return false;
    main.hide();
    hiddenToTray_ = &main;
    // Said once: a window that vanished with the program still running
    // would look like a program that did not end.
    if (!std::exchange(toldOfCloseToTray_, true))
        announce(kStillRunningInTheTray);
    return true;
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
    // A clean that fell due while the program was not free starts on the
    // first tick that is; the next counts from when it has finished.
    else if (schedule_.tick(mayClean))
        controller.requestClean(kesto::CleanOrigin::Schedule);
    showNextScheduledClean();
}

void MemoryMonitor::requestClean(kesto::CleanOrigin origin)
{
    if (!program_.loadedMainWindow())
        return;
    if (const auto why = program_.cleanController().requestClean(origin))
        announce(QStringLiteral("No clean now: ") + kesto::describeRefusal(*why));
}

void MemoryMonitor::showNextScheduledClean()
{
    const auto until = schedule_.untilNext();
    if (!until) {
        tray_->showTooltipLine(QString());
        return;
    }
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(*until).count();
    const QTime due = QTime::currentTime().addSecs(static_cast<int>(seconds));
    tray_->showTooltipLine(QStringLiteral("Next clean: ") + due.toString(QStringLiteral("HH:mm")));
}

void MemoryMonitor::cleanFinished(kesto::CleanOrigin origin, const modCleanUp::CleanResult& result,
                                  const QString& statusText)
{
    // The wait before the next clean when memory stays low starts once
    // this one has ended.
    if (origin == kesto::CleanOrigin::LowMemory)
        watcher_.cleaned();
    if (origin == kesto::CleanOrigin::Schedule) {
        schedule_.cleaned();
        showNextScheduledClean();
    }
    history_.addClean(result.releasedMB(), result.sources());
    updateTrayMenu();
    if (historyWindow_)
        historyWindow_->historyChanged();
    // The tray and the notification also say where the memory came from;
    // the status line stays as it is.
    QString told = statusText;
    if (const auto sources = result.sources()) {
        told += QLatin1Char('\n') + modCleanUp::describeSources(*sources);
        tray_->showLastClean(QStringLiteral("Last clean: ") + QString::number(result.countedMB()) +
                             QStringLiteral(" MB released\n") +
                             modCleanUp::describeSources(*sources));
    } else {
        tray_->showLastClean(QString());
    }
    const frmMain* main = program_.loadedMainWindow();
    if (main && (main->isMinimized() || !main->isVisible()))
        announce(told);
}

bool MemoryMonitor::setCleanEvery(int minutes)
{
    if (!settings::setting(settings::Key::CleanEvery).allows(minutes))
        return false;
    program_.AppSettings.CleanEvery = minutes;
    const bool stored =
        settings::SaveSetting(program_.services.store, settings::Key::CleanEvery, minutes);
    schedule_.setIntervalMinutes(minutes);
    tray_->showCleanEvery(minutes);
    showNextScheduledClean();
    return stored;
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

std::optional<QString> MemoryMonitor::setHotkey(const std::optional<settings::Hotkey>& hotkey)
{
    program_.AppSettings.Hotkey = hotkey ? hotkey->text() : QString();
    if (!settings::saveHotkey(program_.services.store, hotkey))
        return QStringLiteral("the key could not be stored in %1")
            .arg(program_.services.store.fileName());
    return session_->setHotkey(hotkey);
}

std::optional<QString> MemoryMonitor::chooseHotkey(const std::optional<settings::Hotkey>& hotkey)
{
    if (auto refused = session_->tryHotkey(hotkey))
        return refused;
    program_.AppSettings.Hotkey = hotkey ? hotkey->text() : QString();
    if (!settings::saveHotkey(program_.services.store, hotkey))
        return QStringLiteral("the key works for now, but could not be stored in %1")
            .arg(program_.services.store.fileName());
    return std::nullopt;
}

void MemoryMonitor::showHotkeyWindow()
{
    if (!hotkeyWindow_) {
        // Over the window on show, modal to it alone; from the tray, with
        // no window shown, a window of its own.
        QWidget* owner = program_.loadedSettingsWindow();
        if (!owner)
            owner = program_.loadedMainWindow();
        if (owner && (!owner->isVisible() || owner->isMinimized()))
            owner = nullptr;
        hotkeyWindow_ = new HotkeyWindow(
            program_.ProgramName, session_->hotkey(),
            [this](const std::optional<settings::Hotkey>& hotkey) { return chooseHotkey(hotkey); },
            owner);
        hotkeyWindow_->setAttribute(Qt::WA_DeleteOnClose);
        hotkeyWindow_->open();
    }
    hotkeyWindow_->show();
    hotkeyWindow_->raise();
    hotkeyWindow_->activateWindow();
}

bool MemoryMonitor::setGentle(bool on)
{
    program_.AppSettings.Gentle = on ? 1 : 0;
    gentleItem_->setChecked(on);
    return settings::SaveSetting(program_.services.store, settings::Key::Gentle, on ? 1 : 0);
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
    return stored;
}

// The tray's item always cleans, so it always reads "Clean System Memory";
// it is available whenever a clean may start now, which a clean or an
// automatic run in progress does not allow.
void MemoryMonitor::updateTrayMenu()
{
    tray_->cleanAction()->setEnabled(program_.loadedMainWindow() &&
                                     !program_.cleanController().whyNot());
}

void MemoryMonitor::cleanFromTray()
{
    requestClean(kesto::CleanOrigin::Tray);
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
