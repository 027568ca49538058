#pragma once

#include <QDialog>

namespace ui {

// A fixed dialog laid out in twips that centres itself on the screen: no
// minimise or maximise control, and no task bar entry of its own. It carries
// the design's light palette, whatever the desktop's.
class DialogWindow : public QDialog
{
    Q_OBJECT

public:
    explicit DialogWindow(QWidget* parent = nullptr);

    // Moves the window, frame included, to the middle of the screen.
    void centreOnScreen();

protected:
    void setClientAreaTwips(double width, double height);
};

} // namespace ui
