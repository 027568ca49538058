#pragma once

#include <QProxyStyle>

namespace ui {

// The style in use, except that the icons of the overflow buttons of menu
// bars and tool bars are read only when first drawn.
//
// The toolkit reads those icons when it builds every menu bar, and finds
// out their format by asking each image plugin installed whether it reads
// them, which loads them all (SVG with its library, JPEG, GIF, ...): about
// a millisecond of every start, for a button that shows only when the menus
// do not fit the window.
class DeferredIconStyle final : public QProxyStyle
{
public:
    // Wraps a new instance of the style named `key`.
    explicit DeferredIconStyle(const QString& key);

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

// Makes the application's style, as the desktop or the command line chose
// it, a DeferredIconStyle. Call it before the first window is built.
void deferOverflowIcons();

} // namespace ui
