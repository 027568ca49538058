/*
 * Converts between QColor and packed colour values that hold red in the low byte, then green, then
 * blue, with a set high bit marking a system colour index. GetSysColor answers an index from the
 * palette given to setSystemPalette, or else from the design palette. toQColor follows a system
 * index back through GetSysColor.
 */
#include "tooltip/system_colours.h"

#include "ui/design_palette.h"

namespace tooltip {
namespace {

// Empty until setSystemPalette is called. Passing nullopt returns to the design palette.
std::optional<QPalette> systemPaletteOverride;

// The system colour indexes the platform's palette can answer.
QPalette::ColorRole roleFor(int index)
{
    switch (index) {
    case 1:  // desktop
    case 15: // button face
        return QPalette::Button;
    case 5: // window
        return QPalette::Base;
    case 8: // window text
        return QPalette::Text;
    case 13: // highlight
        return QPalette::Highlight;
    case 14: // highlighted text
        return QPalette::HighlightedText;
    case 18: // button text
        return QPalette::ButtonText;
    case 23: // tooltip text
        return QPalette::ToolTipText;
    case 24: // tooltip background
        return QPalette::ToolTipBase;
    default:
        // Any index not listed above answers with the Window colour.
        return QPalette::Window;
    }
}

} // namespace

qint32 GetSysColor(int index)
{
    const QPalette palette = systemPaletteOverride.value_or(ui::designPalette());
    return toColorRef(palette.color(QPalette::Active, roleFor(index)));
}

void setSystemPalette(std::optional<QPalette> palette)
{
    systemPaletteOverride = std::move(palette);
}

QColor toQColor(qint32 colour)
{
    const auto value = static_cast<quint32>(colour);
    if (value & 0x80000000u)
        return toQColor(GetSysColor(static_cast<int>(value & 0x7FFFFFFFu)));
    // For example, 0x0000FF gives red 255, and 0xFF0000 gives blue 255.
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

qint32 toColorRef(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    // Alpha is dropped and the high bit is never set, so a value from here is never read as a
    // system index.
    return static_cast<qint32>(static_cast<quint32>(rgb.red()) |
                               (static_cast<quint32>(rgb.green()) << 8) |
                               (static_cast<quint32>(rgb.blue()) << 16));
}

} // namespace tooltip
