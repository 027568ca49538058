/*
 * Fills a menu with the Clean When Below shares of kChoices as checkable actions in one exclusive
 * group, ordered by share and captioned "Off" for 0, else as a percentage. show checks a share and
 * adds it in order when it was not offered; triggering an item emits chosen with its share.
 */
#include "ui/clean_below_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace ui {
namespace {

QString caption(int percent)
{
    return percent == 0 ? QStringLiteral("Off") : QString::number(percent) + QStringLiteral(" %");
}

} // namespace

CleanBelowMenu::CleanBelowMenu(QMenu* menu)
    : QObject(menu), menu_(menu), items_(new QActionGroup(menu))
{
    items_->setExclusive(true);
    for (const int percent : kChoices)
        addItem(percent);
}

QAction* CleanBelowMenu::item(int percent) const
{
    for (QAction* item : items_->actions())
        if (item->data().toInt() == percent)
            return item;
    return nullptr;
}

QAction* CleanBelowMenu::addItem(int percent)
{
    auto* item = new QAction(caption(percent), items_);
    item->setCheckable(true);
    item->setData(percent);
    QAction* before = nullptr;
    // Stops at the first item with a larger share; finding none leaves before null, which appends.
    for (QAction* other : menu_->actions())
        if (!before && other->data().toInt() > percent)
            before = other;
    menu_->insertAction(before, item);
    connect(item, &QAction::triggered, this, [this, percent] { emit chosen(percent); });
    return item;
}

void CleanBelowMenu::show(int percent)
{
    QAction* shown = item(percent);
    if (!shown)
        shown = addItem(percent);
    shown->setChecked(true);
}

} // namespace ui
