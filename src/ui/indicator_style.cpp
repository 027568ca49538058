/*
 * Scales the indicators of check boxes and radio buttons by textScale over a fresh copy of the
 * application's base style; growIndicatorWithText gives each widget its own such style, deleted
 * with it.
 */
#include "ui/indicator_style.h"

#include "ui/twips.h"

#include <QApplication>
#include <QStyleFactory>
#include <QWidget>

#include <cmath>

namespace ui {
namespace {

// The style the application draws with, under any proxy of its own.
QStyle* applicationBaseStyle()
{
    QStyle* style = QApplication::style();
    while (auto* proxy = qobject_cast<QProxyStyle*>(style))
        style = proxy->baseStyle();
    // A new instance, because a proxy style owns its base style.
    return QStyleFactory::create(style->name());
}

} // namespace

TextScaledIndicatorStyle::TextScaledIndicatorStyle() : QProxyStyle(applicationBaseStyle()) {}

int TextScaledIndicatorStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                          const QWidget* widget) const
{
    const int size = QProxyStyle::pixelMetric(metric, option, widget);
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        // Example: 13 pixels at a scale of 1.5 gives 19.5, rounded to 20.
        return static_cast<int>(std::lround(size * textScale()));
    default:
        return size;
    }
}

void growIndicatorWithText(QWidget* control)
{
    auto* style = new TextScaledIndicatorStyle;
    style->setParent(control);
    control->setStyle(style);
}

} // namespace ui
