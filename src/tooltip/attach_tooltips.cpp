#include "tooltip/attach_tooltips.h"

#include "tooltip/system_colours.h"

#include <QLineEdit>
#include <QVariant>
#include <QWidget>

namespace tooltip {
namespace {

constexpr qint32 kBalloonAlwaysTip = TTS_BALLOON | TTS_ALWAYSTIP;
constexpr qint32 kInformationIcon = 1;
constexpr qint32 kSystemHoverDelay = -1;
constexpr qint32 kRequestedPopupMs = 99000;

// A control's key: its name, or name(index) for a member of a control array.
QString keyOf(const QWidget* control)
{
    const QVariant index = control->property("Index");
    if (!index.isValid())
        return control->objectName();
    return control->objectName() + QLatin1Char('(') + index.toString() + QLatin1Char(')');
}

// Blanks only, as the program's texts are measured.
QString trimBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == QLatin1Char(' '))
        ++first;
    while (last > first && text[last - 1] == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

} // namespace

bool ToolTipCollection::add(const QString& key, std::unique_ptr<cToolTip> tip)
{
    if (find(key))
        return false;
    tips_.emplace_back(key, std::move(tip));
    return true;
}

cToolTip* ToolTipCollection::find(const QString& key) const
{
    for (const auto& [name, tip] : tips_)
        if (name == key)
            return tip.get();
    return nullptr;
}

QStringList ToolTipCollection::keys() const
{
    QStringList names;
    for (const auto& entry : tips_)
        names << entry.first;
    return names;
}

void AttachToolTips(const QList<QObject*>& controls, ToolTipCollection& tips)
{
    for (QObject* object : controls) {
        // Only controls carry tooltip text; menus and timers do not.
        auto* control = qobject_cast<QWidget*>(object);
        if (!control || trimBlanks(control->toolTip()).isEmpty())
            continue;

        const QString key = keyOf(control);
        auto tip = std::make_unique<cToolTip>();
        const bool centred = qobject_cast<QLineEdit*>(control) != nullptr;
        const quintptr window = tip->Create(
            control, trimBlanks(control->toolTip()), kBalloonAlwaysTip, centred, kInformationIcon,
            key, kButtonText, kInfoBackground, kSystemHoverDelay, kRequestedPopupMs);
        if (window != 0) {
            const QString text = tip->Text();
            if (tips.add(key, std::move(tip))) {
                control->setToolTip(QString());
                // What the balloon says, a screen reader reads: one line, as
                // the balloon's line breaks only keep it narrow.
                control->setAccessibleDescription(
                    QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
            }
        }
    }
}

} // namespace tooltip
