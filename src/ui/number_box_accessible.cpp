/*
 * Gives line edits marked as number boxes their own accessibility interface. markAsNumberBox
 * installs a factory and sets a property on the box, and the factory answers only for QLineEdit
 * objects that carry that property. The interface reports the box as read-only text with a popup
 * and gives its text as the value. It offers a show-menu action that sends Alt+Down to the box,
 * and it implements the text interface with no caret and no selection. An interface built before
 * the mark is deleted, so the next query goes through the factory.
 */
#include "ui/number_box_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace ui {
namespace {

constexpr char kNumberBoxProperty[] = "numberBox";

// Qt describes every line edit as editable, read-only or not; these boxes
// are read-only text with a list behind them.
class NumberBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    // Starts from the EditableText role so the box is still found as a text field; state() then
    // takes back the editable flag.
    explicit NumberBoxAccessible(QLineEdit* box) : QAccessibleWidget(box, QAccessible::EditableText)
    {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // The base state reports a line edit as editable; clearing that flag and setting readOnly
        // makes the box read as it behaves, and hasPopup tells the reader a list opens from it.
        state.editable = false;
        state.readOnly = true;
        state.hasPopup = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        // The Value text is the box's whole text, so a reader announces the number shown.
        if (kind == QAccessible::Value)
            return box()->text();
        return QAccessibleWidget::text(kind);
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Hands out the text interface implemented below; every other interface type falls to the
        // base class.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        // A disabled box offers no show-menu action; when enabled, it is placed before the base
        // class's actions.
        if (box()->isEnabled())
            names.prepend(showMenuAction());
        return names;
    }

    void doAction(const QString& name) override
    {
        if (name != showMenuAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        // Opening the list goes through the same Alt+Down key press the box handles from the
        // keyboard, sent to the box at once rather than queued.
        QKeyEvent open(QEvent::KeyPress, Qt::Key_Down, Qt::AltModifier);
        QCoreApplication::sendEvent(box(), &open);
    }

    QStringList keyBindingsForAction(const QString& name) const override
    {
        if (name == showMenuAction())
            return {QStringLiteral("Alt+Down"), QStringLiteral("F4")};
        return QAccessibleWidget::keyBindingsForAction(name);
    }

    // The text, read-only: no caret and no selection to offer.
    QString text(int startOffset, int endOffset) const override
    {
        // mid takes a length, so the end offset becomes endOffset - startOffset; on "12345" with
        // start 2 and end 5 this gives "345".
        return box()->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(box()->text().size()); }
    // No selection exists, so both offsets are 0, in line with selectionCount() returning 0.
    void selection(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // No character geometry is given: an empty rectangle here, and -1 for any point below.
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // One run with no attributes spans the whole text, from 0 to characterCount().
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    // The cast holds because the factory builds this interface only for objects reported under the
    // class name QLineEdit.
    QLineEdit* box() const { return static_cast<QLineEdit*>(widget()); }
};

QAccessibleInterface* numberBoxFactory(const QString& className, QObject* object)
{
    // Any other object, or a line edit without the property, gets nullptr, so Qt falls back to its
    // other factories and its own interfaces.
    if (className == QLatin1String("QLineEdit") && object &&
        object->property(kNumberBoxProperty).toBool())
        return new NumberBoxAccessible(static_cast<QLineEdit*>(object));
    return nullptr;
}

} // namespace

void markAsNumberBox(QLineEdit* box)
{
    // The factory is installed on every call; the property set next is what makes it answer for
    // this box.
    QAccessible::installFactory(numberBoxFactory);
    box->setProperty(kNumberBoxProperty, true);
    // With a screen reader listening, building the box may already have
    // made it a plain line edit's interface; that one makes way.
    QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(box);
    // An interface already of this type is kept; any other cached one is deleted so the next query
    // builds a NumberBoxAccessible.
    if (existing && !dynamic_cast<NumberBoxAccessible*>(existing))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

} // namespace ui
