/*
 * Turns the design's 0xRRGGBB colours into Qt colours and palettes. designPalette sets each colour
 * role from the design's constants, with grey text and a window-face input background for disabled
 * controls. listPalette swaps only the input background. useDesignPalette applies the palette to a
 * window and to every menu among its descendants. followOpeningMenuPalette instead lets a submenu
 * copy, each time it opens, the palette of the popup it opens from.
 */
#include "ui/design_palette.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>

namespace ui {

QColor designColour(design::Rgb colour)
{
    // For example 0x0078D7 gives red 0, green 0x78, blue 0xD7, fully opaque.
    return QColor(design::red(colour), design::green(colour), design::blue(colour));
}

QPalette designPalette()
{
    const auto set = [](QPalette& palette, QPalette::ColorRole role, design::Rgb colour) {
        palette.setColor(role, designColour(colour));
    };
    // Each role set below without a group applies to every group; only the disabled colours after
    // the loop differ.
    QPalette palette;
    set(palette, QPalette::Window, design::kWindowFace);
    set(palette, QPalette::WindowText, design::kWindowText);
    set(palette, QPalette::Base, design::kBoxBackground);
    set(palette, QPalette::AlternateBase, design::kWindowFace);
    set(palette, QPalette::ToolTipBase, design::kInfoBackground);
    set(palette, QPalette::ToolTipText, design::kInfoText);
    set(palette, QPalette::PlaceholderText, design::kGrayText);
    set(palette, QPalette::Text, design::kWindowText);
    set(palette, QPalette::Button, design::kWindowFace);
    set(palette, QPalette::ButtonText, design::kWindowText);
    set(palette, QPalette::BrightText, design::kBoxBackground);
    set(palette, QPalette::Light, design::kBevelLight);
    set(palette, QPalette::Midlight, design::kBevelMidlight);
    set(palette, QPalette::Mid, design::kBevelMid);
    set(palette, QPalette::Dark, design::kBevelDark);
    set(palette, QPalette::Shadow, design::kBevelShadow);
    set(palette, QPalette::Highlight, design::kHighlight);
    set(palette, QPalette::HighlightedText, design::kHighlightText);
    set(palette, QPalette::Link, design::kLink);
    set(palette, QPalette::LinkVisited, design::kLinkVisited);
    // Greyed-out controls, as the design's desktop draws them.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, designColour(design::kGrayText));
    // Disabled input boxes fill with the window face instead of white.
    palette.setColor(QPalette::Disabled, QPalette::Base, designColour(design::kWindowFace));
    return palette;
}

QPalette listPalette(design::Rgb background)
{
    QPalette palette = designPalette();
    palette.setColor(QPalette::Base, designColour(background));
    return palette;
}

void useDesignPalette(QWidget* window)
{
    const QPalette palette = designPalette();
    window->setPalette(palette);
    // findChildren searches all descendants, so menus nested in the menu bar or in other menus get
    // the palette too.
    for (QMenu* menu : window->findChildren<QMenu*>())
        menu->setPalette(palette);
}

} // namespace ui

namespace ui {

void followOpeningMenuPalette(QMenu* submenu)
{
    // With the submenu as context the connection ends when the submenu is destroyed; aboutToShow
    // fires before each opening, so the palette is taken afresh every time.
    QObject::connect(submenu, &QMenu::aboutToShow, submenu, [submenu] {
        // The menu it opens from is the open popup, and holds its item.
        auto* opening = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // A popup that is the submenu itself, or that does not hold its item, is skipped, and the
        // palette then stays as last set.
        if (opening && opening != submenu && opening->actions().contains(submenu->menuAction()))
            submenu->setPalette(opening->palette());
    });
}

} // namespace ui
