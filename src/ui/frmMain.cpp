#include "ui/frmMain.h"

#include "app/modMain.h"
#include "memory/display_figures.h"
#include "platform/window_system.h"
#include "settings/persistent_settings.h"
#include "ui/announcer.h"
#include "ui/choice_menu.h"
#include "ui/design_font.h"
#include "ui/design_palette.h"
#include "ui/memory_monitor.h"
#include "ui/screen_fit.h"
#include "ui/tray_icon.h"
#include "ui/twips.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>

#include <utility>

namespace ui {
namespace {

constexpr float kResetHeight = 2325;
constexpr float kResetWidth = 3705;
constexpr float kLowestHeight = 2300;
constexpr float kLowestWidth = 3680;

} // namespace

frmMain::frmMain(modMain::Program& program, QWidget* parent) : FormWindow(parent), program_(program)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Main Menu"));
    buildMenus();
    buildControls();
    Load();
}

frmMain::~frmMain() = default;

void frmMain::buildMenus()
{
    QMenuBar* bar = menuBar();
    // Alt and the underlined letter open a menu; the caption reads the
    // same, to the eye and to a screen reader.
    const auto menu = [bar](const char* name, const QString& caption) {
        QMenu* item = bar->addMenu(caption);
        item->setObjectName(QString::fromLatin1(name));
        item->setTitle(caption);
        // What a screen reader calls the open menu.
        item->setWindowTitle(QString(caption).remove(QLatin1Char('&')));
        return item;
    };
    const auto action = [this](QMenu* menu, const char* name, const QString& caption) {
        QAction* item = menu->addAction(caption);
        item->setObjectName(QString::fromLatin1(name));
        return item;
    };

    mnuFileItem = menu("mnuFileItem", QStringLiteral("&File"));
    mnuExitItem = action(mnuFileItem, "mnuExitItem", QStringLiteral("Exit"));
    mnuMenuItem = menu("mnuMenuItem", QStringLiteral("&Menu"));
    mnuStartAutoCleanMemoryItem = action(mnuMenuItem, "mnuStartAutoCleanMemoryItem",
                                         QStringLiteral("Start Auto Clean Memory"));
    mnuManuallyCleanMemoryItem =
        action(mnuMenuItem, "mnuManuallyCleanMemoryItem", QStringLiteral("Manually Clean Memory"));
    mnuSettingsItem = menu("mnuSettingsItem", QStringLiteral("&Settings"));
    mnuSetCleanSystemMemoryItem = action(mnuSettingsItem, "mnuSetCleanSystemMemoryItem",
                                         QStringLiteral("Set Clean System Memory"));
    mnuHelpItem = menu("mnuHelpItem", QStringLiteral("&Help"));
    mnuContentsItem = action(mnuHelpItem, "mnuContentsItem", QStringLiteral("Contents"));
    mnuAboutItem = action(mnuHelpItem, "mnuAboutItem", QStringLiteral("About"));

    connect(mnuExitItem, &QAction::triggered, this, &frmMain::mnuExitItemClick);
    connect(mnuSetCleanSystemMemoryItem, &QAction::triggered, this,
            [this] { program_.switchToSettings(*this); });
    connect(mnuContentsItem, &QAction::triggered, this, [this] { program_.showHelp(this); });
    connect(mnuAboutItem, &QAction::triggered, this, [this] { program_.showAbout(this); });
    connect(mnuManuallyCleanMemoryItem, &QAction::triggered, this, &frmMain::CleanButtonAction);
    // The next tick starts a new run.
    connect(mnuStartAutoCleanMemoryItem, &QAction::triggered, this,
            [this] { AutoRunDone = false; });
    buildMonitorMenus();
}

// What the tray's menu offers is here too, for a desktop without a tray
// and for the keyboard.
void frmMain::buildMonitorMenus()
{
    mnuMenuItem->addSeparator();
    mnuMemoryHistoryItem = mnuMenuItem->addAction(QStringLiteral("Memory History"));
    mnuMemoryHistoryItem->setObjectName(QStringLiteral("mnuMemoryHistoryItem"));
    connect(mnuMemoryHistoryItem, &QAction::triggered, this,
            [this] { program_.memoryMonitor().showHistory(); });

    // The tray's choices follow, once the settings are read (see Load).
    mnuSettingsItem->addSeparator();
}

void frmMain::buildControls()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    setClientAreaTwips(3615, 1545);

    const QFont figures = designFont(QStringLiteral("MS Sans Serif"), 9.75);
    const QFont status = designFont(QStringLiteral("MS Sans Serif"), 8.25, {.bold = true});
    const QFont passes = designFont(QStringLiteral("Arial"), 9, {.bold = true});

    Label1 = makeLabel(client, "Label1", pixelRect(255, 0, 2500, 252),
                       QStringLiteral("Total System Memory"), designColour(design::kGreen), figures,
                       Qt::AlignLeft);
    Label2 = makeLabel(client, "Label2", pixelRect(255, 255, 2500, 255),
                       QStringLiteral("Available System Memory"), designColour(design::kGreen),
                       figures, Qt::AlignLeft);
    lblTotalSystMem = makeLabel(client, "lblTotalSystMem", pixelRect(2760, 0, 600, 255), QString(),
                                designColour(design::kBlue), figures, Qt::AlignRight);
    lblAvailSystMem = makeLabel(client, "lblAvailSystMem", pixelRect(2760, 255, 600, 255),
                                QString(), designColour(design::kDarkRed), figures, Qt::AlignRight);
    const auto& controller = program_.cleanController();
    lblClean =
        makeLabel(client, "lblClean", pixelRect(175, 510, 3264, 225), controller.statusText(),
                  designColour(design::kBlue), status, Qt::AlignHCenter);

    cmdClean = new QPushButton(controller.cleanButtonCaption(), client);
    cmdClean->setObjectName(QStringLiteral("cmdClean"));
    cmdClean->setGeometry(pixelRect(175, 735, 3264, 372));
    cmdClean->setFont(status);
    cmdClean->setToolTip(QStringLiteral(
        "Click to start recover wasted memory.|This button will be disable during auto mode."));
    // Enter presses it when it has the focus, as Space does.
    cmdClean->setAutoDefault(true);
    connect(cmdClean, &QPushButton::clicked, this, &frmMain::CleanButtonAction);

    lblPassCount =
        makeLabel(client, "lblPassCount", pixelRect(180, 1200, 3270, 285),
                  controller.passCountText(), designColour(design::kRed), passes, Qt::AlignHCenter);

    // The figures read as "Total System Memory 24141 MB" to a screen reader.
    lblTotalSystMem->setAccessibleName(Label1->text());
    lblAvailSystMem->setAccessibleName(Label2->text());
    // F10 opens the menus from the keyboard, as on other desktops.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this,
            [this] { menuBar()->setActiveAction(mnuFileItem->menuAction()); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &frmMain::Timer1Tick);

    setFocusProxy(cmdClean);
    cmdClean->setFocus();
}

void frmMain::Load()
{
    auto& appSettings = program_.AppSettings;
    auto& store = program_.services.store;

    program_.MessageTitle = windowTitle();
    centreOnScreen();
    setWindowTitle(program_.ProgramName + QStringLiteral(" - ") + windowTitle());

    // The size tests measure the design, not whatever frame a window of an
    // earlier load was given. A stored geometry value that is not a usable
    // number counts as missing.
    using settings::Key;
    if (HeightAsDesigned() <= kLowestHeight || WidthAsDesigned() <= kLowestWidth ||
        settings::KeyUnusable(store, Key::Height) || settings::KeyUnusable(store, Key::Left) ||
        settings::KeyUnusable(store, Key::Top) || settings::KeyUnusable(store, Key::Width))
        ResetWindowPlacement();

    // Only what is missing or damaged is put back to its default.
    settings::WriteDefaultSettings(store, appSettings);

    if (HeightAsDesigned() <= kLowestHeight || WidthAsDesigned() <= kLowestWidth)
        ResetWindowPlacement();

    settings::AppSettingsRecord resetPlacement;
    const QPoint centred = centredPositionTwips(kResetWidth, kResetHeight);
    resetPlacement.Height = static_cast<qint32>(kResetHeight);
    resetPlacement.Width = static_cast<qint32>(kResetWidth);
    resetPlacement.Left = centred.x();
    resetPlacement.Top = centred.y();
    settings::LoadSettingsOnce(store, appSettings, resetPlacement);

    if (placementIsUsable(appSettings)) {
        setHeight(static_cast<float>(appSettings.Height));
        setLeft(static_cast<float>(appSettings.Left));
        setTop(static_cast<float>(appSettings.Top));
        setWidth(static_cast<float>(appSettings.Width));
        keepOnScreen();
    } else {
        ResetWindowPlacement();
    }

    tooltip::AttachToolTips(Controls(), ToolTips);
    cleanButtonDescription_ = cmdClean->accessibleDescription();
    autoModeOn_ = appSettings.Active != 0;
    mnuStartAutoCleanMemoryItem->setEnabled(autoModeOn_);

    // A fresh window starts from "Ready to clean." with nothing counted.
    auto& controller = program_.cleanController();
    controller.resetDisplay();
    connect(&controller, &kesto::CleanController::changed, this, &frmMain::showCleanState);
    connect(&controller, &kesto::CleanController::cleanFinished, this, &frmMain::ShowMemoryStatus);
    // Every result is spoken, wherever the focus is: each clean, a pass
    // of the automatic run included, and the run's total.
    connect(&controller, &kesto::CleanController::cleanFinished, this,
            [this](kesto::CleanOrigin, const modCleanUp::CleanResult&, const QString& status) {
                announce(this, status);
            });
    connect(&controller, &kesto::CleanController::runFinished, this,
            [this](kesto::CleanOrigin, qint32, const QString& status) { announce(this, status); });
    showCleanState();
    program_.memoryMonitor().attach(*this);
    cleanBelowChoices = program_.memoryMonitor().tray().cleanBelowChoices();
    mnuCleanBelowItem = cleanBelowChoices->menu();
    Timer1->start();
}

QList<QObject*> frmMain::Controls() const
{
    return {Label1,
            Label2,
            lblTotalSystMem,
            lblAvailSystMem,
            lblClean,
            cmdClean,
            lblPassCount,
            Timer1,
            mnuFileItem,
            mnuExitItem,
            mnuMenuItem,
            mnuStartAutoCleanMemoryItem,
            mnuManuallyCleanMemoryItem,
            mnuSettingsItem,
            mnuSetCleanSystemMemoryItem,
            mnuHelpItem,
            mnuContentsItem,
            mnuAboutItem};
}

void frmMain::centreOnScreen()
{
    const QPoint centred = centredPositionTwips(Width(), Height());
    Move(static_cast<float>(centred.x()), static_cast<float>(centred.y()));
}

// A stored placement is used only when it gives a window that shows all it
// was designed to show and that the user can reach: at least the designed
// size, landing at least partly on a screen (a monitor may be gone) that can
// hold it whole, where it is then moved wholly onto that screen. Anything
// else, a hand-edited or damaged file, would open a sliver or a window too
// large to draw.
bool frmMain::placementIsUsable(const settings::AppSettingsRecord& placement) const
{
    // Measured in whole pixels: at a larger font a pixel is several twips,
    // and a window of the reset size stores up to a pixel's twips less.
    if (pixels(placement.Width) < pixels(std::min(WidthAsDesigned(), kResetWidth)) ||
        pixels(placement.Height) < pixels(std::min(HeightAsDesigned(), kResetHeight)))
        return false;
    const QRect outer(positionPixels(placement.Left), positionPixels(placement.Top),
                      pixels(placement.Width), pixels(placement.Height));
    // Where the window system places windows itself, a stored position
    // means nothing here (it may be the user's place on an X11 desktop) and
    // only the size has to fit.
    const QScreen* screen = kesto::currentWindowSystem().reportsWindowPositions
                                ? screenHoldingMostOf(outer)
                                : this->screen();
    return screen && outer.width() <= screen->geometry().width() &&
           outer.height() <= screen->geometry().height();
}

void frmMain::ResetWindowPlacement()
{
    setHeight(kResetHeight);
    setWidth(kResetWidth);
    centreOnScreen();
    auto& store = program_.services.store;
    saveGeometry(store);
    storeGeometry(program_.AppSettings);
    if (kesto::currentWindowSystem().reportsWindowPositions)
        return;
    // The window system places the window where it likes: the user's
    // stored position stays, and only one that is missing or damaged is
    // stored centred, as a desktop that does honour it would open it.
    const QPoint centred = centredPositionTwips(Width(), Height());
    using settings::Key;
    for (const auto& [key, value] :
         {std::pair(Key::Left, centred.x()), std::pair(Key::Top, centred.y())}) {
        if (settings::KeyUnusable(store, key))
            settings::SaveSetting(store, key, value);
    }
    program_.AppSettings.Left = settings::readSetting(store, Key::Left).value_or(centred.x());
    program_.AppSettings.Top = settings::readSetting(store, Key::Top).value_or(centred.y());
}

void frmMain::ShowMemoryStatus()
{
    const auto memory = program_.services.probe.query();
    lastReading_ = memory;
    // The figures shown stay as they were; say so once, not every second.
    if (!memory) {
        if (!probeFailureReported_)
            qWarning("kesto-orvelle: the memory figures could not be read; the figures shown are "
                     "from the last reading");
        probeFailureReported_ = true;
        return;
    }
    probeFailureReported_ = false;
    const auto figures = kesto::DisplayFigures(*memory);
    lblTotalSystMem->setText(figures.total);
    lblAvailSystMem->setText(figures.available);
    // A screen reader hears of a new name; the same figure again is none.
    const auto name = [](QLabel* figure, const QString& name) {
        if (figure->accessibleName() != name)
            figure->setAccessibleName(name);
    };
    name(lblTotalSystMem,
         Label1->text() + QLatin1Char(' ') + figures.total + QStringLiteral(" MB"));
    name(lblAvailSystMem,
         Label2->text() + QLatin1Char(' ') + figures.available + QStringLiteral(" MB"));
}

void frmMain::CleanButtonAction()
{
    program_.cleanController().pressCleanButton(kesto::CleanOrigin::CleanButton);
}

void frmMain::showCleanState()
{
    const auto& controller = program_.cleanController();
    lblClean->setText(controller.statusText());
    setTextColour(lblClean,
                  designColour(controller.statusTone() == kesto::StatusTone::Red ? design::kRed
                                                                                 : design::kBlue));
    lblPassCount->setText(controller.passCountText());
    cmdClean->setText(controller.cleanButtonCaption());
    // The caption changes where the eye sees it; a screen reader is told
    // what the next press does, before the balloon's text.
    const QString description =
        controller.cleanButtonClears()
            ? QStringLiteral("Now clears the status line; the press after that cleans. ") +
                  cleanButtonDescription_
            : cleanButtonDescription_;
    if (cmdClean->accessibleDescription() != description.trimmed())
        cmdClean->setAccessibleDescription(description.trimmed());
    if (controller.cleanControlsEnabled())
        EnableCleanControls();
    else
        DisableCleanControls();
}

// Disabling the focused button leaves the window without focus, and Space
// would do nothing after the clean; the focus comes back when the button is
// enabled again.
void frmMain::disableCleanButton()
{
    if (cmdClean->isEnabled() && focusWidget() == cmdClean)
        cleanButtonHadFocus_ = true;
    cmdClean->setEnabled(false);
}

void frmMain::enableCleanButton()
{
    cmdClean->setEnabled(true);
    if (std::exchange(cleanButtonHadFocus_, false))
        cmdClean->setFocus(Qt::OtherFocusReason);
}

void frmMain::DisableCleanControls()
{
    disableCleanButton();
    mnuStartAutoCleanMemoryItem->setEnabled(false);
    mnuManuallyCleanMemoryItem->setEnabled(false);
}

void frmMain::EnableCleanControls()
{
    enableCleanButton();
    lblPassCount->setEnabled(true);
    mnuStartAutoCleanMemoryItem->setEnabled(autoModeOn_);
    mnuManuallyCleanMemoryItem->setEnabled(true);
}

// Runs on every tick, whatever the clean controller is doing: the figures,
// the tray and the history stay live through cleans and runs.
void frmMain::Timer1Tick()
{
    ShowMemoryStatus();
    program_.memoryMonitor().tick(*this, lastReading_);
    AutoCleanStartCheck();
}

// Once per window, and again after "Start Auto Clean Memory". A run that
// cannot start yet (a clean is in progress) is tried again on the next
// tick; the automatic mode being off counts as a run done.
void frmMain::AutoCleanStartCheck()
{
    if (AutoRunDone)
        return;
    const auto refusal =
        program_.cleanController().requestAutomaticRun(kesto::CleanOrigin::AutomaticRun);
    if (!refusal || *refusal == kesto::CleanRefusal::AutomaticModeOff)
        AutoRunDone = true;
}

void frmMain::SaveWindowState()
{
    saveGeometry(program_.services.store);
    program_.releaseMainWindow();
    ToolTips.clear();
}

void frmMain::unloadWork()
{
    Timer1->stop();
    SaveWindowState();
}

// Only the user's close by the window's frame may go to the tray: the
// program's own closes (the settings window taking this one's place, the
// end of the session) unload the window first, and go on as ever.
void frmMain::closeEvent(QCloseEvent* event)
{
    if (!isUnloaded() && program_.memoryMonitor().closeToTray(*this)) {
        event->ignore();
        return;
    }
    FormWindow::closeEvent(event);
}

void frmMain::afterClose()
{
    program_.endIfNoWindowLoaded();
}

void frmMain::mnuExitItemClick()
{
    Unload();
    program_.End();
}

} // namespace ui
