#pragma once

#include "ui/dialog_window.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace modMain {
class Program;
}

namespace ui {

// "About": the program's name, version, makers and a few lines on what it
// does. Shown modally; released when it closes.
class frmAbout : public DialogWindow
{
    Q_OBJECT

public:
    explicit frmAbout(const modMain::Program& program, QWidget* parent = nullptr);

    QWidget* Image2;
    QLabel* Label3;
    QLabel* lblVersion;
    QLabel* lblDescription;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label4;
    QListWidget* List1;
    QPushButton* cmdOK;

private:
    void buildControls();
    void Load(const modMain::Program& program);
};

// The version line: "Version 1.10 Build 39" for version 1.10.39.
QString versionLine(int major, int minor, int revision);

} // namespace ui
