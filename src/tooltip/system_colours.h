#pragma once

#include <QColor>
#include <QPalette>
#include <QtGlobal>

#include <optional>

// Colours as the program passes them around: a non-negative value is an RGB
// colour laid out 0x00BBGGRR; a value with the top bit set is a system
// colour code whose low 31 bits name the system colour.
namespace tooltip {

inline constexpr qint32 kInfoBackground = static_cast<qint32>(0x80000018u);
inline constexpr qint32 kButtonText = static_cast<qint32>(0x80000012u);

// The colour for a system colour index (24 tooltip background, 23 tooltip
// text, 18 button text, ...), as 0x00BBGGRR. The program's system colours
// are those of the light desktop its windows were designed on, not the
// desktop's own: a balloon's fixed black text must stay readable on a
// desktop with a dark tooltip colour.
qint32 GetSysColor(int index);

// Answers system colours from `palette` instead of the design's; empty to
// go back to the design's.
void setSystemPalette(std::optional<QPalette> palette);

// Any colour value, system codes resolved, as Qt draws it.
QColor toQColor(qint32 colour);

qint32 toColorRef(const QColor& colour);

} // namespace tooltip
