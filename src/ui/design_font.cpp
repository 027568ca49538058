#include "ui/design_font.h"

#include "ui/twips.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QLabel>
#include <QWidget>

#include <algorithm>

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
    font.setPointSizeF(pointSize * textScale());
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    return font;
}

void setTextColour(QWidget* control, const QColor& colour)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, colour);
    // Buttons draw their captions in ButtonText; elsewhere that colour would
    // reach the scroll bars and buttons of every control inside.
    if (qobject_cast<QAbstractButton*>(control))
        palette.setColor(QPalette::ButtonText, colour);
    control->setPalette(palette);
}

void widenToText(QLabel* label)
{
    label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
}

QLabel* makeLabel(QWidget* parent, const char* name, const QRect& place, const QString& caption,
                  const QColor& colour, const QFont& font, Qt::Alignment alignment)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    label->setFont(font);
    label->setAlignment(alignment | Qt::AlignTop);
    setTextColour(label, colour);
    if (alignment == Qt::AlignLeft)
        widenToText(label);
    return label;
}

} // namespace ui
