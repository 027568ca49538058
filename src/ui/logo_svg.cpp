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
    return new QSvgWidget(kLogo, parent);
}

} // namespace ui
