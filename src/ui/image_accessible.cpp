/*
 * Makes a widget that only draws a picture reach a screen reader as a graphic: imageFactory
 * answers with a Graphic interface for widgets carrying the mark, and markAsImage sets the mark.
 */
#include "ui/image_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace ui {
namespace {

constexpr char kImageProperty[] = "accessibleImage";

QAccessibleInterface* imageFactory(const QString&, QObject* object)
{
    // Any other object gets null, so the interface Qt would otherwise choose stands.
    if (object && object->isWidgetType() && object->property(kImageProperty).toBool())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
    return nullptr;
}

} // namespace

void markAsImage(QWidget* picture)
{
    QAccessible::installFactory(imageFactory);
    picture->setProperty(kImageProperty, true);
    // An interface made before the mark, as a filler, makes way.
    QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(picture);
    if (existing && existing->role() != QAccessible::Graphic)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

} // namespace ui
