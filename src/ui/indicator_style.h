#pragma once

#include <QProxyStyle>

class QWidget;

namespace ui {

// The style in use, except that the boxes of check boxes and radio buttons
// grow with the desktop's text (textScale) as their captions and every
// twip do: the style draws them at one size whatever the font.
class TextScaledIndicatorStyle final : public QProxyStyle
{
public:
    TextScaledIndicatorStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};

// Gives `control` that style, which it owns.
void growIndicatorWithText(QWidget* control);

} // namespace ui
