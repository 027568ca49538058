#pragma once

// What the user sees of a window, read from its pixels: the colour that
// fills most of it, and how far the most distinct pixel stands out from it.

#include <QColor>
#include <QHash>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace {

// Relative luminance as the contrast rules of accessibility guidelines take it.
inline double luminance(const QColor& colour)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) +
           0.0722 * channel(colour.blue());
}

inline double contrast(const QColor& one, const QColor& other)
{
    const double a = luminance(one);
    const double b = luminance(other);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

inline QColor mostCommonColour(const QImage& image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    QRgb best = 0;
    int bestCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    return QColor::fromRgb(best);
}

// The mean colour: the background of a control drawn with a gradient.
inline QColor averageColour(const QImage& image)
{
    double red = 0, green = 0, blue = 0;
    const double pixels = std::max(1, image.width() * image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            red += pixel.red();
            green += pixel.green();
            blue += pixel.blue();
        }
    return QColor(static_cast<int>(red / pixels), static_cast<int>(green / pixels),
                  static_cast<int>(blue / pixels));
}

// The contrast of the pixel that stands out most from `background`: for a
// text, how well its strokes read on it.
inline double highestContrastAgainst(const QImage& image, const QColor& background)
{
    double highest = 1.0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            highest = std::max(highest, contrast(QColor::fromRgb(image.pixel(x, y)), background));
    return highest;
}

} // namespace
