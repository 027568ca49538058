#pragma once

#include "tooltip/cToolTip.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace tooltip {

// A window's tooltip objects, in the order they were added, each under
// its control's key. Clearing it destroys every tip window.
class ToolTipCollection
{
public:
    bool add(const QString& key, std::unique_ptr<cToolTip> tip);
    cToolTip* find(const QString& key) const;
    QStringList keys() const;
    int count() const { return static_cast<int>(tips_.size()); }
    void clear() { tips_.clear(); }

private:
    std::vector<std::pair<QString, std::unique_ptr<cToolTip>>> tips_;
};

// Turns the plain tooltip texts of a window's controls (given in design
// order; menus and timers, which have no tooltip text, are passed over)
// into balloons kept in `tips`, and clears each control's own tooltip text
// once its balloon exists; the balloon's text becomes the control's
// accessible description.
void AttachToolTips(const QList<QObject*>& controls, ToolTipCollection& tips);

} // namespace tooltip
