#pragma once

#include <QObject>

#include <initializer_list>

class QAction;
class QActionGroup;
class QMenu;

namespace ui {

// Numeric choices in a menu of their own, one checked: the value in use. A
// value outside the offered ones (set from the command line or the
// settings file) is added among them in order.
class ChoiceMenu : public QObject
{
    Q_OBJECT

public:
    using Caption = QString (*)(int value);

    // Fills `menu`, which stays its owner's.
    ChoiceMenu(QMenu* menu, std::initializer_list<int> offered, Caption caption);

    void show(int value);
    // The item of `value`, else null.
    QAction* item(int value) const;
    QMenu* menu() const { return menu_; }

signals:
    void chosen(int value);

private:
    QAction* addItem(int value);

    QMenu* menu_;
    QActionGroup* items_;
    Caption caption_;
};

// "Clean When Below": Off and shares of installed memory, in percent.
ChoiceMenu* makeCleanBelowChoices(QMenu* menu);
// "Clean Every": Off and minutes between cleans.
ChoiceMenu* makeCleanEveryChoices(QMenu* menu);

} // namespace ui
