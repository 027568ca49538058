#include "ui/design_font.h"

#include <QFontDatabase>
#include <QWidget>

namespace ui {

namespace {

// Families drawn to the same widths as the designed Windows fonts, so that
// captions fit their controls as designed.
QStringList metricCompatible(const QString& family)
{
    if (family == QLatin1String("Arial") || family == QLatin1String("MS Sans Serif"))
        return {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")};
    return {};
}

QFont baseFont(const QString& family)
{
    if (QFontDatabase::hasFamily(family))
        return QFont(family);
    for (const QString& substitute : metricCompatible(family))
        if (QFontDatabase::hasFamily(substitute))
            return QFont(substitute);
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

} // namespace

QFont designFont(const QString& family, double pointSize, FontStyle style)
{
    QFont font = baseFont(family);
    font.setPointSizeF(pointSize);
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    return font;
}

void setTextColour(QWidget* control, const QColor& colour)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::Text, colour);
    control->setPalette(palette);
}

QColor textColour(const QWidget* control)
{
    return control->palette().color(QPalette::WindowText);
}

} // namespace ui
