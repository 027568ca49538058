#pragma once

#include <QColor>

namespace ui {

// The contrast of two colours as accessibility guidelines measure it, from
// 1 (the same) to 21 (black on white): text wants 4.5, graphics 3.
double contrastRatio(const QColor& one, const QColor& other);

} // namespace ui
