/*
 * Draws the logo from one SVG resource, which scales to any size, for both the window icon and an
 * image-marked widget.
 */
#include "ui/image_accessible.h"
#include "ui/logo.h"

#include <QSvgWidget>

namespace ui {
namespace {

const QString kLogo = QStringLiteral(":/icons/kesto-orvelle.svg");

} // namespace

QIcon programIcon()
{
    return QIcon(kLogo);
}

QWidget* makeLogo(QWidget* parent)
{
    QWidget* logo = new QSvgWidget(kLogo, parent);
    markAsImage(logo);
    return logo;
}

} // namespace ui
