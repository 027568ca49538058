#pragma once

#include <QObject>

#include <array>

class QAction;
class QActionGroup;
class QMenu;

namespace ui {

// The "Clean When Below" choices in a menu of their own: "Off" and the
// shares offered, one checked at the share in use. A share outside the
// offered ones (set from the command line) is added among them in order.
class CleanBelowMenu : public QObject
{
    Q_OBJECT

public:
    static constexpr std::array kChoices{0, 10, 15, 20, 25, 30};

    // Fills `menu`, which stays its owner's.
    explicit CleanBelowMenu(QMenu* menu);

    void show(int percent);
    // The item of `percent`, else null.
    QAction* item(int percent) const;

signals:
    void chosen(int percent);

private:
    QAction* addItem(int percent);

    QMenu* menu_;
    QActionGroup* items_;
};

} // namespace ui
