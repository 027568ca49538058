/*
 * Builds menus of numeric choices. Each value becomes a checkable action in one exclusive group,
 * with the value as its data and a caption from the given function, and the actions sit in the
 * menu in ascending order. show checks the action of a value, first adding one where the value was
 * not offered. Triggering an action emits chosen with its value. The actions belong to the group,
 * and the group and this object belong to the menu.
 */
#include "ui/choice_menu.h"

#include "ui/design_palette.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace ui {
namespace {

QString cleanBelowCaption(int percent)
{
    return percent == 0 ? QStringLiteral("Off") : QString::number(percent) + QStringLiteral(" %");
}

QString cleanEveryCaption(int minutes)
{
    if (minutes == 0)
        return QStringLiteral("Off");
    return QString::number(minutes) +
           (minutes == 1 ? QStringLiteral(" Minute") : QStringLiteral(" Minutes"));
}

} // namespace

ChoiceMenu::ChoiceMenu(QMenu* menu, std::initializer_list<int> offered, Caption caption)
    : QObject(menu), menu_(menu), items_(new QActionGroup(menu)), caption_(caption)
{
    // Checking one item unchecks the one checked before, so only the value in use stays checked.
    items_->setExclusive(true);
    followOpeningMenuPalette(menu_);
    for (const int value : offered)
        addItem(value);
}

QAction* ChoiceMenu::item(int value) const
{
    for (QAction* item : items_->actions())
        if (item->data().toInt() == value)
            return item;
    return nullptr;
}

QAction* ChoiceMenu::addItem(int value)
{
    auto* item = new QAction(caption_(value), items_);
    item->setCheckable(true);
    item->setData(value);
    // Inserting before the first action with a larger value keeps ascending order: adding 45 to 0
    // … 30 finds none and appends, as a null before does; adding 12 goes before 15.
    QAction* before = nullptr;
    for (QAction* other : menu_->actions())
        if (!before && other->data().toInt() > value)
            before = other;
    menu_->insertAction(before, item);
    // The value is captured by copy, so each action reports its own value.
    connect(item, &QAction::triggered, this, [this, value] { emit chosen(value); });
    return item;
}

void ChoiceMenu::show(int value)
{
    QAction* shown = item(value);
    if (!shown)
        shown = addItem(value);
    shown->setChecked(true);
}

ChoiceMenu* makeCleanBelowChoices(QMenu* menu)
{
    return new ChoiceMenu(menu, {0, 10, 15, 20, 25, 30}, cleanBelowCaption);
}

ChoiceMenu* makeCleanEveryChoices(QMenu* menu)
{
    return new ChoiceMenu(menu, {0, 15, 30, 60, 120}, cleanEveryCaption);
}

} // namespace ui
