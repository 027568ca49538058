#pragma once

#include "tooltip/attach_tooltips.h"
#include "ui/form_window.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace modMain {
class Program;
}

namespace ui {

// Takes the main window's place while the user chooses the automatic mode
// and its numbers of passes. Numbers are picked from lists, never typed;
// each choice goes into AppSettings at once and into the store when the
// window unloads.
class frmSetClean : public FormWindow
{
    Q_OBJECT

public:
    explicit frmSetClean(modMain::Program& program, QWidget* parent = nullptr);
    ~frmSetClean() override;

    // Where the lists stand when shown, and where they are parked out of
    // sight, in twips from the top of the picture box.
    static constexpr double kListShownTop = 12;
    static constexpr double kListParkedTop = 22188;

    QPushButton* cmdMain;
    QGroupBox* Frame1;
    QWidget* picCFXPBugFixfrmSetClean;
    QCheckBox* chkActive;
    QLabel* lblActive;
    QLineEdit* txtPasses;
    QLabel* Label3;
    QLineEdit* txtPassesZero;
    QLabel* Label1;
    QListWidget* List1;
    QListWidget* List2;

    // Every control and menu item, in design order.
    QList<QObject*> Controls() const;
    // The balloon tooltips of this window's controls, by control name.
    tooltip::ToolTipCollection ToolTips;

protected:
    void unloadWork() override;
    void afterClose() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void Load();
    void SaveWindowState();

    void txtPassesClick();
    void txtPassesZeroClick();
    void List1Click();
    void List2Click();
    void txtPassesChange();
    void textBoxKeyPress();
    void chkActiveClick();
    void cmdMainClick();

    QListWidget* listOf(const QLineEdit* box) const;
    QLineEdit* boxOf(const QListWidget* list) const;
    void clickBox(QLineEdit* box);
    void openListFromKeyboard(QLineEdit* box);
    void listClick(QListWidget* list, QListWidgetItem* item);
    void takePick(QListWidget* list, QLineEdit* box, qint32& setting);
    void showList(QListWidget* list, settings::Key key);
    void parkList(QListWidget* list);
    void showActive(bool active);

    modMain::Program& program_;
};

} // namespace ui
