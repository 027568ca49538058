#pragma once

#include <QColor>
#include <QtGlobal>

// Colours as the program passes them around: a non-negative value is an RGB
// colour laid out 0x00BBGGRR; a value with the top bit set is a system
// colour code whose low 31 bits name the system colour.
namespace tooltip {

inline constexpr qint32 kInfoBackground = static_cast<qint32>(0x80000018u);
inline constexpr qint32 kButtonText = static_cast<qint32>(0x80000012u);

// The platform's colour for a system colour index (24 tooltip background,
// 23 tooltip text, 18 button text, ...), as 0x00BBGGRR.
qint32 GetSysColor(int index);

// Any colour value, system codes resolved, as Qt draws it.
QColor toQColor(qint32 colour);

qint32 toColorRef(const QColor& colour);

} // namespace tooltip
