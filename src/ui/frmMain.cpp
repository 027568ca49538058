#include "ui/frmMain.h"

#include "app/modMain.h"
#include "memory/display_figures.h"
#include "memory/modCleanUp.h"
#include "settings/persistent_settings.h"
#include "ui/announcer.h"
#include "ui/design_font.h"
#include "ui/design_palette.h"
#include "ui/memory_monitor.h"
#include "ui/twips.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QShortcut>

#include <limits>
#include <utility>

namespace ui {
namespace {

const QString kCleanCaption = QStringLiteral("Clean System Memory");
const QString kClearCaption = QStringLiteral("Clear Status");
const QString kCleaningCaption = QStringLiteral("Cleaning Memory");
const QString kReady = QStringLiteral("Ready to clean.");
const QString kPleaseWait = QStringLiteral("Please Wait...");
const QString kReleased = QStringLiteral(" MB of Memory Released!!!");
const QString kWaitingForAutoClean = QStringLiteral("Waiting to auto clean start");

constexpr float kResetHeight = 2325;
constexpr float kResetWidth = 3705;
constexpr float kLowestHeight = 2300;
constexpr float kLowestWidth = 3680;

const QColor kGreen = designColour(design::kGreen);
const QColor kBlue = designColour(design::kBlue);
const QColor kDarkRed = designColour(design::kDarkRed);
const QColor kRed = designColour(design::kRed);

qint32 saturatedSum(qint32 total, qint32 more)
{
    const qint64 sum = static_cast<qint64>(total) + more;
    return static_cast<qint32>(std::clamp<qint64>(sum, std::numeric_limits<qint32>::min(),
                                                  std::numeric_limits<qint32>::max()));
}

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
    const auto menu = [bar](const char* name, const QString& caption) {
        QMenu* item = bar->addMenu(caption);
        item->setObjectName(QString::fromLatin1(name));
        // What a screen reader calls the open menu.
        item->setTitle(caption);
        item->setWindowTitle(caption);
        return item;
    };
    const auto action = [this](QMenu* menu, const char* name, const QString& caption) {
        QAction* item = menu->addAction(caption);
        item->setObjectName(QString::fromLatin1(name));
        return item;
    };

    mnuFileItem = menu("mnuFileItem", QStringLiteral("File"));
    mnuExitItem = action(mnuFileItem, "mnuExitItem", QStringLiteral("Exit"));
    mnuMenuItem = menu("mnuMenuItem", QStringLiteral("Menu"));
    mnuStartAutoCleanMemoryItem = action(mnuMenuItem, "mnuStartAutoCleanMemoryItem",
                                         QStringLiteral("Start Auto Clean Memory"));
    mnuManuallyCleanMemoryItem =
        action(mnuMenuItem, "mnuManuallyCleanMemoryItem", QStringLiteral("Manually Clean Memory"));
    mnuSettingsItem = menu("mnuSettingsItem", QStringLiteral("Settings"));
    mnuSetCleanSystemMemoryItem = action(mnuSettingsItem, "mnuSetCleanSystemMemoryItem",
                                         QStringLiteral("Set Clean System Memory"));
    mnuHelpItem = menu("mnuHelpItem", QStringLiteral("Help"));
    mnuContentsItem = action(mnuHelpItem, "mnuContentsItem", QStringLiteral("Contents"));
    mnuAboutItem = action(mnuHelpItem, "mnuAboutItem", QStringLiteral("About"));

    connect(mnuExitItem, &QAction::triggered, this, &frmMain::mnuExitItemClick);
    connect(mnuSetCleanSystemMemoryItem, &QAction::triggered, this,
            [this] { program_.switchToSettings(*this); });
    connect(mnuContentsItem, &QAction::triggered, this, [this] { program_.showHelp(this); });
    connect(mnuAboutItem, &QAction::triggered, this, [this] { program_.showAbout(this); });
    connect(mnuManuallyCleanMemoryItem, &QAction::triggered, this, &frmMain::CleanButtonAction);
    connect(mnuStartAutoCleanMemoryItem, &QAction::triggered, this,
            [this] { AutoRunDone = false; });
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
                       QStringLiteral("Total System Memory"), kGreen, figures, Qt::AlignLeft);
    Label2 = makeLabel(client, "Label2", pixelRect(255, 255, 2500, 255),
                       QStringLiteral("Available System Memory"), kGreen, figures, Qt::AlignLeft);
    lblTotalSystMem = makeLabel(client, "lblTotalSystMem", pixelRect(2760, 0, 600, 255), QString(),
                                kBlue, figures, Qt::AlignRight);
    lblAvailSystMem = makeLabel(client, "lblAvailSystMem", pixelRect(2760, 255, 600, 255),
                                QString(), kDarkRed, figures, Qt::AlignRight);
    lblClean = makeLabel(client, "lblClean", pixelRect(175, 510, 3264, 225), kReady, kBlue, status,
                         Qt::AlignHCenter);

    cmdClean = new QPushButton(kCleanCaption, client);
    cmdClean->setObjectName(QStringLiteral("cmdClean"));
    cmdClean->setGeometry(pixelRect(175, 735, 3264, 372));
    cmdClean->setFont(status);
    cmdClean->setToolTip(QStringLiteral(
        "Click to start recover wasted memory.|This button will be disable during auto mode."));
    connect(cmdClean, &QPushButton::clicked, this, &frmMain::CleanButtonAction);

    lblPassCount = makeLabel(client, "lblPassCount", pixelRect(180, 1200, 3270, 285),
                             kWaitingForAutoClean, kRed, passes, Qt::AlignHCenter);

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
    } else {
        ResetWindowPlacement();
    }

    tooltip::AttachToolTips(Controls(), ToolTips);
    mnuStartAutoCleanMemoryItem->setEnabled(appSettings.Active != 0);
    program_.memoryMonitor().attach(*this);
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
// size, landing on a screen (a monitor may be gone) that can hold it whole.
// Anything else, a hand-edited or damaged file, would open a sliver or a
// window too large to draw.
bool frmMain::placementIsUsable(const settings::AppSettingsRecord& placement) const
{
    if (placement.Width < std::min(WidthAsDesigned(), kResetWidth) ||
        placement.Height < std::min(HeightAsDesigned(), kResetHeight))
        return false;
    const QRect outer = pixelRect(placement.Left, placement.Top, placement.Width, placement.Height);
    const QScreen* screen = QGuiApplication::screenAt(outer.center());
    return screen && outer.width() <= screen->geometry().width() &&
           outer.height() <= screen->geometry().height();
}

void frmMain::ResetWindowPlacement()
{
    setHeight(kResetHeight);
    setWidth(kResetWidth);
    centreOnScreen();
    settings::SaveGeometry(program_.services.store, geometryTwips());
    settings::StoreGeometry(geometryTwips(), program_.AppSettings);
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
    if (cmdClean->text() != kCleanCaption) {
        cmdClean->setText(kCleanCaption);
        lblClean->setText(kReady);
        return;
    }
    // A clean is already between its steps; a second one would start inside it.
    if (lblClean->text() == kPleaseWait || cleanInProgress_)
        return;

    cleanInProgress_ = true;
    QPointer<frmMain> self(this);
    lblClean->setText(kPleaseWait);
    program_.services.pump.pumpEvents();
    if (!self)
        return;
    cmdClean->setText(kCleaningCaption);
    disableCleanButton();

    const auto& services = program_.services;
    const auto result = modCleanUp::CleanMemory({services.probe, services.claim, services.pump});
    if (!self)
        return;

    // A clean that could not be made counts as 0 but never looks like one
    // that freed nothing.
    const qint32 released = result.countedMB();
    LastReleasedMB = released;
    if (result.failed()) {
        lblClean->setText(QStringLiteral("Clean failed: ") + result.cause());
        qWarning("kesto-orvelle: clean failed: %s", qUtf8Printable(result.detail()));
    } else {
        lblClean->setText(QString::number(released) + kReleased);
    }
    ShowMemoryStatus();
    TotalReleasedMB = saturatedSum(TotalReleasedMB, released);
    enableCleanButton();
    cmdClean->setText(kClearCaption);
    cleanInProgress_ = false;
    announce(this, lblClean->text());
    program_.memoryMonitor().cleanFinished(*this, result.failed() ? std::nullopt
                                                                  : std::optional(released));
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
    mnuStartAutoCleanMemoryItem->setEnabled(true);
    mnuManuallyCleanMemoryItem->setEnabled(true);
}

void frmMain::Timer1Tick()
{
    ShowMemoryStatus();
    program_.memoryMonitor().tick(*this, lastReading_);
    AutoCleanStartCheck();
}

void frmMain::SaveWindowState()
{
    settings::SaveGeometry(program_.services.store, geometryTwips());
    program_.releaseMainWindow();
    ToolTips.clear();
}

void frmMain::Unload()
{
    if (unloaded_)
        return;
    unloaded_ = true;
    Timer1->stop();
    SaveWindowState();
}

void frmMain::closeEvent(QCloseEvent* event)
{
    Unload();
    event->accept();
    program_.endIfNoWindowLoaded();
}

void frmMain::mnuExitItemClick()
{
    Unload();
    program_.End();
}

} // namespace ui
