/*
 * Wraps the application's style so that the two tool bar extension icons come back as icons whose
 * engine asks the base style for the real icon only when first painted, sized or tested for null,
 * then keeps it. Every other standard icon goes straight to the wrapped style. deferOverflowIcons
 * installs the wrapper as the application's style.
 */
#include "ui/deferred_icon_style.h"

#include <QApplication>
#include <QIconEngine>
#include <QPointer>

#include <functional>
#include <optional>
#include <utility>

namespace ui {
namespace {

// An icon that is read the first time anything asks what it looks like.
class DeferredIconEngine final : public QIconEngine
{
public:
    explicit DeferredIconEngine(std::function<QIcon()> read) : read_(std::move(read)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        // The scale passes as the device pixel ratio of the pixmap asked for.
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("KestoDeferredIcon"); }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    const QIcon& icon()
    {
        // Reads at most once per engine; a copy made by clone carries the icon already read, or
        // reads its own if none was.
        if (!icon_)
            icon_ = read_();
        return *icon_;
    }

    std::function<QIcon()> read_;
    std::optional<QIcon> icon_;
};

bool isOverflowButton(QStyle::StandardPixmap which)
{
    return which == QStyle::SP_ToolBarHorizontalExtensionButton ||
           which == QStyle::SP_ToolBarVerticalExtensionButton;
}

} // namespace

DeferredIconStyle::DeferredIconStyle(const QString& key) : QProxyStyle(key) {}

QIcon DeferredIconStyle::standardIcon(StandardPixmap which, const QStyleOption* option,
                                      const QWidget* widget) const
{
    if (!isOverflowButton(which))
        return QProxyStyle::standardIcon(which, option, widget);
    // The option and the widget may be gone by the time the icon is drawn;
    // these icons do not depend on them.
    return QIcon(new DeferredIconEngine([style = QPointer<QStyle>(baseStyle()), which] {
        return style ? style->standardIcon(which) : QIcon();
    }));
}

void deferOverflowIcons()
{
    // Built from the name of the current style, so the desktop's or the command line's choice
    // stays in effect underneath.
    QApplication::setStyle(new DeferredIconStyle(QApplication::style()->name()));
}

} // namespace ui
