#pragma once

#include "ui/dialog_window.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace modMain {
class Program;
}

namespace ui {

// "Help Contents Screen": the program has no help file; this says so and
// explains the tooltips. Shown modally; the instance is kept and filled
// afresh each time it is shown.
class frmHelpCont : public DialogWindow
{
    Q_OBJECT

public:
    explicit frmHelpCont(QWidget* parent = nullptr);

    // What the window does each time it is shown.
    void Load(const modMain::Program& program);

    QLabel* Label1;
    QListWidget* List1;
    QPushButton* cmdOK;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
};

} // namespace ui
