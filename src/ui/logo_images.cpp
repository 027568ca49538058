#include "ui/image_accessible.h"
#include "ui/logo.h"

#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include <initializer_list>

namespace ui {
namespace {

// The images come in the program's resources as PNG, which the toolkit
// reads itself. Left to guess, it would load every image plugin it has at
// start (SVG, JPEG, GIF, ...) to ask each whether it reads them, even with
// the format named.
QImage logoImage(int size)
{
    QImageReader reader(QStringLiteral(":/icons/kesto-orvelle-%1.png").arg(size), "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QIcon logoIcon(std::initializer_list<int> sizes)
{
    QIcon icon;
    for (const int size : sizes)
        icon.addPixmap(QPixmap::fromImage(logoImage(size)));
    return icon;
}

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
        icon_.paint(&painter, rect());
    }

private:
    // Read once, not at every paint.
    const QIcon icon_ = logoIcon({16, 24, 32, 48, 64, 128, 256});
};

} // namespace

// The window icon goes to the desktop in every size it holds, at every
// start: the sizes a title bar, a task bar or a window switcher shows.
QIcon programIcon()
{
    return logoIcon({16, 24, 32, 48, 64});
}

QWidget* makeLogo(QWidget* parent)
{
    QWidget* logo = new LogoImage(parent);
    markAsImage(logo);
    return logo;
}

} // namespace ui
