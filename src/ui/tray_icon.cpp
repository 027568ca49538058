/*
 * Draws the memory gauge for the system tray, builds the tray menu, and creates the
 * QSystemTrayIcon only once a tray can take it. showFigures runs once per tick: it rebuilds the
 * tooltip, redraws the gauge when the whole percentage changes, and now and then retries
 * findSystemTray; the watch's trayAppeared signal retries it too. Until the toolkit icon exists,
 * the tooltip and the gauge are kept in toolTip_ and icon_, and they are copied onto it when it is
 * made. A single click waits the double-click interval, so a double click emits only
 * doubleClicked.
 */
#include "ui/tray_icon.h"

#include "memory/clean_controller.h"
#include "memory/display_figures.h"
#include "platform/tray_watch.h"
#include "ui/choice_menu.h"
#include "ui/design_palette.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// Shared by every TrayIcon: when it is set, trayAvailable() and present() return it, and
// findSystemTray makes no toolkit icon.
std::optional<bool> trayAvailableOverride;

constexpr int kNotificationMs = 5000;
constexpr int kTicksBetweenTrayChecks = 30;

int percentInUse(const kesto::PhysicalMemory& memory)
{
    // Gives 0 when total is 0 or available is at least total, which also keeps the unsigned
    // subtraction from wrapping.
    if (memory.total == 0 || memory.available >= memory.total)
        return 0;
    const double used = static_cast<double>(memory.total - memory.available);
    // Rounded to the nearest whole percent: a total of 1000 with 333 available gives 66.7, drawn
    // as 67.
    return static_cast<int>(std::lround(100.0 * used / static_cast<double>(memory.total)));
}

} // namespace

TrayIcon::TrayIcon(const QString& programName, QObject* parent)
    : QObject(parent), programName_(programName), menu_(std::make_unique<QMenu>()),
      watch_(kesto::makeSystemTrayWatch())
{
    menu_->setObjectName(QStringLiteral("trayMenu"));
    // The menu order is Clean, Show, a separator, the two choice submenus, Memory History, a
    // separator and Exit; addSessionItems inserts before Memory History.
    clean_ = menu_->addAction(kesto::kCleanCaption);
    clean_->setObjectName(QStringLiteral("trayCleanItem"));
    show_ = menu_->addAction(QStringLiteral("Show"));
    show_->setObjectName(QStringLiteral("trayShowItem"));
    menu_->addSeparator();
    auto* cleanBelowMenu = menu_->addMenu(QStringLiteral("Clean When Below"));
    cleanBelowMenu->setObjectName(QStringLiteral("trayCleanBelowMenu"));
    // What a screen reader calls the open menu.
    cleanBelowMenu->setWindowTitle(cleanBelowMenu->title());
    cleanBelow_ = makeCleanBelowChoices(cleanBelowMenu);
    connect(cleanBelow_, &ChoiceMenu::chosen, this, &TrayIcon::cleanBelowChosen);
    auto* cleanEveryMenu = menu_->addMenu(QStringLiteral("Clean Every"));
    cleanEveryMenu->setObjectName(QStringLiteral("cleanEveryMenu"));
    cleanEveryMenu->setWindowTitle(cleanEveryMenu->title());
    cleanEvery_ = makeCleanEveryChoices(cleanEveryMenu);
    connect(cleanEvery_, &ChoiceMenu::chosen, this, &TrayIcon::cleanEveryChosen);
    history_ = menu_->addAction(QStringLiteral("Memory History"));
    history_->setObjectName(QStringLiteral("trayHistoryItem"));
    menu_->addSeparator();
    exit_ = menu_->addAction(QStringLiteral("Exit"));
    exit_->setObjectName(QStringLiteral("trayExitItem"));

    // A double click starts with a click: the window shows only once no
    // second click has followed.
    singleClick_ = new QTimer(this);
    singleClick_->setSingleShot(true);
    // The interval is read from the style hints once, at construction.
    singleClick_->setInterval(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    connect(singleClick_, &QTimer::timeout, this, &TrayIcon::clicked);

    // A tray that starts after the program gets the icon at once.
    connect(watch_.get(), &kesto::SystemTrayWatch::trayAppeared, this, &TrayIcon::findSystemTray);
}

bool TrayIcon::trayAvailable()
{
    if (trayAvailableOverride)
        return *trayAvailableOverride;
    // The toolkit is asked only once the watch has seen a tray: it looks
    // for a StatusNotifier host once and keeps that answer.
    return watch_->trayPresent() && QSystemTrayIcon::isSystemTrayAvailable();
}

// The toolkit's icon is made once the desktop has a tray and the gauge has
// been drawn.
void TrayIcon::findSystemTray()
{
    // Returns early when the icon already exists, when a test override is set, when no gauge has
    // been drawn yet (icon_ is null before the first showFigures), or when no tray is available;
    // this lets it be called again and again.
    if (tray_ || trayAvailableOverride || icon_.isNull() || !trayAvailable())
        return;
    tray_ = new QSystemTrayIcon(icon_, this);
    // The tooltip and menu built before the tray existed are applied now.
    tray_->setToolTip(toolTip_);
    tray_->setContextMenu(menu_.get());
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                // Trigger only starts the timer, and a DoubleClick within the interval stops it,
                // so only doubleClicked is emitted; a lone click emits clicked when the timer
                // fires.
                if (why == QSystemTrayIcon::Trigger) {
                    singleClick_->start();
                } else if (why == QSystemTrayIcon::DoubleClick) {
                    singleClick_->stop();
                    emit doubleClicked();
                }
            });
    tray_->show();
    // Emitted once, because tray_ stays set and the guard above returns on every later call.
    emit appeared();
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::setTrayAvailable(std::optional<bool> available)
{
    // Static, so it affects every TrayIcon, including ones already made.
    trayAvailableOverride = available;
}

bool TrayIcon::present() const
{
    if (trayAvailableOverride)
        return *trayAvailableOverride;
    // Needs the toolkit icon made and visible, and the toolkit still reporting a tray.
    return tray_ && tray_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

QMenu* TrayIcon::cleanBelowMenu() const
{
    return cleanBelow_->menu();
}

QMenu* TrayIcon::cleanEveryMenu() const
{
    return cleanEvery_->menu();
}

void TrayIcon::showCleanBelow(int percent)
{
    cleanBelow_->show(percent);
}

void TrayIcon::showCleanEvery(int minutes)
{
    cleanEvery_->show(minutes);
}

void TrayIcon::addSessionItems(const QList<QAction*>& items)
{
    // Inserted before Memory History, which puts them after the Clean Every submenu.
    menu_->insertActions(history_, items);
}

void TrayIcon::showTooltipLine(const QString& line)
{
    tooltipLine_ = line;
    applyToolTip();
}

void TrayIcon::showLastClean(const QString& lines)
{
    lastClean_ = lines;
    applyToolTip();
}

void TrayIcon::applyToolTip()
{
    // The program name alone until the first figures arrive; after that the figures, then the last
    // clean and the extra line, each on its own line when not empty.
    QString tip = figuresTip_.isEmpty() ? programName_ : figuresTip_;
    if (!lastClean_.isEmpty())
        tip += QLatin1Char('\n') + lastClean_;
    if (!tooltipLine_.isEmpty())
        tip += QLatin1Char('\n') + tooltipLine_;
    // Skips the tray call when nothing has changed, since showFigures calls this every tick.
    if (tip == toolTip_)
        return;
    toolTip_ = tip;
    if (tray_)
        tray_->setToolTip(tip);
}

void TrayIcon::showFigures(const kesto::PhysicalMemory& memory)
{
    const auto figures = kesto::DisplayFigures(memory);
    figuresTip_ = programName_ + QLatin1Char('\n') + QStringLiteral("Available: ") +
                  figures.available + QStringLiteral(" of ") + figures.total +
                  QStringLiteral(" MB");
    applyToolTip();

    const int percent = percentInUse(memory);
    // percent_ is empty before the first call, so the first figures always draw the gauge.
    if (percent_ != percent)
        drawIcon(percent);
    // Now and then, for a tray that came without the watch seeing it.
    if (ticksUntilTrayCheck_-- <= 0) {
        ticksUntilTrayCheck_ = kTicksBetweenTrayChecks;
        findSystemTray();
    }
}

void TrayIcon::drawIcon(int percent)
{
    percent_ = percent;
    icon_ = drawGauge(percent);
    ++redraws_;
    // With no tray yet, the new gauge waits in icon_ until findSystemTray makes the icon.
    if (tray_)
        tray_->setIcon(icon_);
}

void TrayIcon::notify(const QString& text)
{
    // With no tray shown, or an override of false, nothing is shown and notified is not emitted;
    // when there is no toolkit icon, only notified is emitted.
    if (!present())
        return;
    if (tray_)
        tray_->showMessage(programName_, text, QSystemTrayIcon::Information, kNotificationMs);
    emit notified(text);
}

QIcon TrayIcon::drawGauge(int percentInUse)
{
    QIcon icon;
    // One pixmap for each common tray size, all added to the same icon.
    for (const int side : {16, 22, 24, 32, 48}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);

        // The half-pixel inset keeps the 1-pixel pen on whole pixels.
        const QRectF frame(0.5, 0.5, side - 1.0, side - 1.0);
        const double radius = side / 6.0;
        painter.setPen(QPen(designColour(design::kGaugeFrame), 1));
        painter.setBrush(designColour(design::kGaugeBox));
        painter.drawRoundedRect(frame, radius, radius);

        // The level of memory in use fills the box from below.
        const QColor level = gaugeLevel(percentInUse);
        // The fill height inside the 1-pixel frame: at side 16 and 75 percent, 14 × 0.75 = 10.5
        // pixels, clipped from y 4.5 to 15.
        const double filled = (side - 2.0) * std::clamp(percentInUse, 0, 100) / 100.0;
        painter.setClipRect(QRectF(1, side - 1.0 - filled, side - 2.0, filled));
        painter.setPen(Qt::NoPen);
        painter.setBrush(level);
        // The clip cuts the rounded inner box down to the level, so the fill keeps the rounded
        // bottom corners.
        painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), radius, radius);
        painter.setClipping(false);

        const QString number = gaugeDigits(percentInUse);
        QFont font;
        font.setBold(true);
        // The font height falls as the digit count rises: "100" takes 0.46 of the side, two digits
        // 0.62 and one digit 0.75; at side 32 that is 14, 19 and 24 pixels.
        const double height = number.size() > 2 ? 0.46 : number.size() > 1 ? 0.62 : 0.75;
        font.setPixelSize(static_cast<int>(side * height));
        painter.setFont(font);
        painter.setPen(designColour(design::kGaugeText));
        painter.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, number);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QString TrayIcon::gaugeDigits(int percentInUse)
{
    // Shares outside the range are clamped, so -5 writes 0 and 120 writes 100.
    return QString::number(std::clamp(percentInUse, 0, 100));
}

// Dark enough that the white digits stand out at 4.5:1 on every level.
QColor TrayIcon::gaugeLevel(int percentInUse)
{
    // Below 75 gives the low colour, 75 to 89 the high one, and 90 and above the full one.
    return designColour(percentInUse < 75   ? design::kGaugeLow
                        : percentInUse < 90 ? design::kGaugeHigh
                                            : design::kGaugeFull);
}

} // namespace ui
