#pragma once

#include "platform/physical_memory.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace kesto {
class SystemTrayWatch;
}

namespace ui {

class ChoiceMenu;

// The program's icon in the desktop's system tray: the share of memory in
// use drawn as a gauge, the two figures in its tooltip, and a menu. Where
// the desktop has no tray nothing shows, and present() says so.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    explicit TrayIcon(const QString& programName, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Whether the desktop shows the icon now.
    bool present() const;
    // Whether the desktop has a tray to show the icon in, before it shows.
    bool trayAvailable();
    // Pretend a tray is there or not, for tests; empty to ask the desktop.
    static void setTrayAvailable(std::optional<bool> available);

    // One tick's figures; the icon is drawn again only when the share in
    // use has changed.
    void showFigures(const kesto::PhysicalMemory& memory);
    // Whole percent of installed memory in use, as drawn; empty before the
    // first figures.
    std::optional<int> shownPercent() const { return percent_; }
    QString toolTip() const { return toolTip_; }
    QIcon icon() const { return icon_; }
    int redraws() const { return redraws_; }

    // A short message from the tray, where there is one.
    void notify(const QString& text);

    // Checks the "Clean When Below" item of `percent`, adding one for a
    // value outside the offered ones.
    void showCleanBelow(int percent);
    // Checks the "Clean Every" item of `minutes` in the same way.
    void showCleanEvery(int minutes);
    // A last line for the tooltip, such as when the next scheduled clean
    // is due; empty for none.
    void showTooltipLine(const QString& line);
    // What the last clean released and where it came from, below the
    // figures; empty for none.
    void showLastClean(const QString& lines);
    // Items the session adds ("Start at Login", the system-wide key), put
    // after "Clean Every".
    void addSessionItems(const QList<QAction*>& items);

    QMenu* menu() const { return menu_.get(); }
    QAction* cleanAction() const { return clean_; }
    QAction* showAction() const { return show_; }
    QAction* historyAction() const { return history_; }
    QAction* exitAction() const { return exit_; }
    QMenu* cleanBelowMenu() const;
    ChoiceMenu* cleanBelowChoices() const { return cleanBelow_; }
    QMenu* cleanEveryMenu() const;

    // The gauge for a share in use, as the tray shows it.
    static QIcon drawGauge(int percentInUse);
    // What the gauge writes, in white, and the colour of the level behind.
    static QString gaugeDigits(int percentInUse);
    static QColor gaugeLevel(int percentInUse);

signals:
    // A left click (or activation from the keyboard) on the icon; not the
    // first click of a double click.
    void clicked();
    void doubleClicked();
    void cleanBelowChosen(int percent);
    void cleanEveryChosen(int minutes);
    void notified(const QString& text);
    // The icon shows in the desktop's tray now: the first time a tray is
    // found, at start-up or when it comes later.
    void appeared();

private:
    void drawIcon(int percent);
    // Makes the toolkit's icon where the desktop has a tray now.
    void findSystemTray();
    void applyToolTip();

    QString programName_;
    std::unique_ptr<QMenu> menu_;
    QAction* clean_ = nullptr;
    QAction* show_ = nullptr;
    ChoiceMenu* cleanBelow_ = nullptr;
    ChoiceMenu* cleanEvery_ = nullptr;
    QTimer* singleClick_ = nullptr;
    QAction* history_ = nullptr;
    QAction* exit_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    std::unique_ptr<kesto::SystemTrayWatch> watch_;

    std::optional<int> percent_;
    QString toolTip_;
    QString lastClean_;
    QString figuresTip_;
    QString tooltipLine_;
    QIcon icon_;
    int redraws_ = 0;
    int ticksUntilTrayCheck_ = 0;
};

} // namespace ui
