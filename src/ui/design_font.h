#pragma once

#include <QColor>
#include <QFont>

class QLabel;
class QRect;
class QWidget;

namespace ui {

struct FontStyle
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

// The designed font where the machine has the family, else a family of the
// same widths where there is one, else the system's sans-serif; at the
// designed point size, grown as the desktop's text is (textScale), and in
// the designed style either way.
QFont designFont(const QString& family, double pointSize, FontStyle style = {});

// Sets a control's text colour.
void setTextColour(QWidget* control, const QColor& colour);

// A label as designed: name, place in pixels, caption, colour and font,
// aligned to the top. A left-aligned caption that the font at hand draws
// wider than the label widens it (see widenToText).
QLabel* makeLabel(QWidget* parent, const char* name, const QRect& place, const QString& caption,
                  const QColor& colour, const QFont& font, Qt::Alignment alignment);

// Where the font at hand draws a left-aligned caption wider than its
// designed label, the label grows to the right so the caption is whole.
void widenToText(QLabel* label);

} // namespace ui
