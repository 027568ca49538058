#include "ui/design_font.h"

#include <QFontDatabase>
#include <QWidget>

namespace ui {

QFont designFont(const QString& family, double pointSize, FontStyle style)
{
    QFont font = QFontDatabase::hasFamily(family)
                     ? QFont(family)
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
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
