#pragma once

#include <cstdint>

// The colours the windows were designed with, as 0xRRGGBB. Several windows
// share them, and code without any widget may name them too, so this file
// stays free of GUI types; ui/design_palette.h turns them into Qt colours.
namespace design {

using Rgb = std::uint32_t;

constexpr int red(Rgb colour)
{
    return static_cast<int>((colour >> 16) & 0xFF);
}

constexpr int green(Rgb colour)
{
    return static_cast<int>((colour >> 8) & 0xFF);
}

constexpr int blue(Rgb colour)
{
    return static_cast<int>(colour & 0xFF);
}

// Texts drawn in colour.
inline constexpr Rgb kGreen = 0x008000;
inline constexpr Rgb kBlue = 0x0000FF;
inline constexpr Rgb kNavy = 0x0000C0;
inline constexpr Rgb kRed = 0xFF0000;
inline constexpr Rgb kDarkRed = 0xC00000;
inline constexpr Rgb kPurple = 0x800080;

// The number lists of the settings window.
inline constexpr Rgb kListBackground = 0xC0FFFF;

// The light desktop the windows were designed on: every window, control
// and balloon is drawn with these, whatever the desktop's own colours.
inline constexpr Rgb kWindowFace = 0xF0F0F0;
inline constexpr Rgb kWindowText = 0x000000;
inline constexpr Rgb kBoxBackground = 0xFFFFFF;
inline constexpr Rgb kGrayText = 0x6D6D6D;
inline constexpr Rgb kHighlight = 0x0078D7;
inline constexpr Rgb kHighlightText = 0xFFFFFF;
inline constexpr Rgb kBevelLight = 0xFFFFFF;
inline constexpr Rgb kBevelMidlight = 0xE3E3E3;
inline constexpr Rgb kBevelMid = 0xB4B4B4;
inline constexpr Rgb kBevelDark = 0xA0A0A0;
inline constexpr Rgb kBevelShadow = 0x696969;
inline constexpr Rgb kLink = 0x0066CC;
inline constexpr Rgb kLinkVisited = 0x800080;
inline constexpr Rgb kInfoBackground = 0xFFFFE1;
inline constexpr Rgb kInfoText = 0x000000;

// The tray's gauge of memory in use: a dark box filled from below, green,
// amber or red as the share in use rises, with the share in white.
inline constexpr Rgb kGaugeFrame = 0x141414;
inline constexpr Rgb kGaugeBox = 0x303030;
inline constexpr Rgb kGaugeLow = 0x2EA043;
inline constexpr Rgb kGaugeHigh = 0xD69614;
inline constexpr Rgb kGaugeFull = 0xD23228;
inline constexpr Rgb kGaugeText = 0xFFFFFF;

} // namespace design
