#include "ui/image_accessible.h"
#include "ui/logo.h"

#include <QPainter>

namespace ui {
namespace {

// Without the toolkit's SVG support the logo comes as images rendered from
// the SVG when the program is built, one per common icon size.
class LogoImage final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        programIcon().paint(&painter, rect());
    }
};

} // namespace

QIcon programIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/kesto-orvelle-%1.png").arg(size), QSize(size, size));
    return icon;
}

QWidget* makeLogo(QWidget* parent)
{
    QWidget* logo = new LogoImage(parent);
    markAsImage(logo);
    return logo;
}

} // namespace ui
