/*
 * KeyCombinationEdit records a single key combination by claiming each key press before the
 * window's shortcuts can, and presents itself to screen readers as editable text whose value is
 * that combination. HotkeyWindow is a dialog built around it with None, OK and Cancel buttons. It
 * keeps the chosen hotkey, shows and announces the reason whenever settings::whyNotAHotkey refuses
 * one, and on OK passes the choice to the take_ callback, which may also refuse it and keep the
 * dialog open. Escape and Enter pass through the editor to the dialog, so they cancel or confirm.
 */
#include "ui/hotkey_window.h"

#include "ui/announcer.h"
#include "ui/design_palette.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {
namespace {

// A modifier on its own never makes a combination; Key_unknown is listed too, so a key Qt cannot
// name is not recorded.
bool isModifierKey(int key)
{
    return key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt ||
           key == Qt::Key_Meta || key == Qt::Key_AltGr || key == Qt::Key_Super_L ||
           key == Qt::Key_Super_R || key == Qt::Key_unknown;
}

// Escape and Enter on their own answer the window; with a modifier they
// are keys like any other.
bool answersTheWindow(const QKeyEvent* event)
{
    // KeypadModifier is masked off so that the keypad's Enter still counts as a plain Enter.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    return event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
           event->key() == Qt::Key_Enter;
}

// Turns a refusal reason into a sentence: "already in use" becomes "Already in use.". Empty text
// comes back unchanged.
QString sentence(const QString& text)
{
    if (text.isEmpty())
        return text;
    QString shown = text.at(0).toUpper() + text.mid(1);
    if (!shown.endsWith(QLatin1Char('.')))
        shown += QLatin1Char('.');
    return shown;
}

// The editor reads as a text field whose value is the combination, or
// "None", rather than as an unnamed filler around a line edit.
class KeyCombinationAccessible final : public QAccessibleWidget
{
public:
    explicit KeyCombinationAccessible(KeyCombinationEdit* edit)
        : QAccessibleWidget(edit, QAccessible::EditableText)
    {}

    QString text(QAccessible::Text kind) const override
    {
        // The value is the editor's recorded sequence in native text, not the line edit's text.
        if (kind == QAccessible::Value) {
            const QKeySequence keys = static_cast<KeyCombinationEdit*>(widget())->keySequence();
            return keys.isEmpty() ? QStringLiteral("None")
                                  : keys.toString(QKeySequence::NativeText);
        }
        return QAccessibleWidget::text(kind);
    }

    // Reporting no children makes a screen reader treat the editor as one field.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
};

// Any other object gets nullptr, so Qt falls back to its usual interfaces.
QAccessibleInterface* keyEditFactory(const QString&, QObject* object)
{
    if (auto* edit = qobject_cast<KeyCombinationEdit*>(object))
        return new KeyCombinationAccessible(edit);
    return nullptr;
}

} // namespace

KeyCombinationEdit::KeyCombinationEdit(QWidget* parent) : QLineEdit(parent)
{
    // The static local installs the factory once per process, however many editors are built.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(keyEditFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // Keys are recorded, never typed, pasted or dropped in.
    setReadOnly(true);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void KeyCombinationEdit::setKeySequence(const QKeySequence& keys)
{
    keys_ = keys;
    setText(keys.toString(QKeySequence::NativeText));
}

bool KeyCombinationEdit::event(QEvent* event)
{
    // Every key but Tab and the window's own comes here first, before any
    // shortcut or mnemonic of the window can take it.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!answersTheWindow(key) && key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) {
            // Accepting ShortcutOverride makes the key arrive at keyPressEvent instead of firing a
            // shortcut or mnemonic.
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void KeyCombinationEdit::keyPressEvent(QKeyEvent* event)
{
    // Ignored, so the press propagates to QDialog: Escape rejects and Enter presses the default OK
    // button.
    if (answersTheWindow(event)) {
        event->ignore();
        return;
    }
    event->accept();
    // The press is accepted but nothing is recorded. For Ctrl, then Alt, then M, only the M press
    // records Ctrl+Alt+M.
    if (isModifierKey(event->key()))
        return;
    // KeypadModifier is dropped, so a key on the keypad records the same combination as without
    // that flag.
    const QKeyCombination combination(event->modifiers() & ~Qt::KeypadModifier,
                                      Qt::Key(event->key()));
    setKeySequence(QKeySequence(combination));
    // Announces the new value so a screen reader hears the recorded combination.
    QAccessibleValueChangeEvent changed(this, keySequence().toString(QKeySequence::NativeText));
    QAccessible::updateAccessibility(&changed);
    emit recorded(combination);
}

HotkeyWindow::HotkeyWindow(const QString& programName,
                           const std::optional<settings::Hotkey>& current, Take take,
                           QWidget* parent)
    : QDialog(parent), take_(std::move(take)), chosen_(current)
{
    setObjectName(QStringLiteral("HotkeyWindow"));
    setWindowTitle(programName + QStringLiteral(" - System-Wide Key"));
    setPalette(designPalette());
    // Closing it never ends the program, whatever else is open.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto* prompt = new QLabel(QStringLiteral("Press the keys that start a clean wherever "
                                             "the focus is, such as Ctrl+Alt+M:"),
                              this);
    prompt->setObjectName(QStringLiteral("prompt"));
    prompt->setWordWrap(true);

    keys_ = new KeyCombinationEdit(this);
    keys_->setObjectName(QStringLiteral("keys"));
    if (current)
        keys_->setKeySequence(QKeySequence(current->text(), QKeySequence::PortableText));
    prompt->setBuddy(keys_);
    keys_->setAccessibleName(QStringLiteral("System-wide key"));
    keys_->setAccessibleDescription(
        QStringLiteral("Press the keys, such as Ctrl+Alt+M. Tab moves on, Escape cancels."));

    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("message"));
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    message_->setFocusPolicy(Qt::NoFocus);
    QPalette warning = message_->palette();
    warning.setColor(QPalette::WindowText, designColour(design::kDarkRed));
    message_->setPalette(warning);

    none_ = new QPushButton(QStringLiteral("None"), this);
    none_->setObjectName(QStringLiteral("none"));
    none_->setAccessibleDescription(QStringLiteral("No key starts a clean"));
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("ok"));
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("cancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(none_);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(keys_);
    layout->addWidget(message_);
    layout->addStretch(1);
    layout->addLayout(buttons);

    setTabOrder(keys_, none_);
    setTabOrder(none_, ok_);
    setTabOrder(ok_, cancel_);
    keys_->setFocus();

    connect(keys_, &KeyCombinationEdit::recorded, this, &HotkeyWindow::recorded);
    connect(none_, &QPushButton::clicked, this, &HotkeyWindow::clearKey);
    connect(ok_, &QPushButton::clicked, this, &HotkeyWindow::accept);
    connect(cancel_, &QPushButton::clicked, this, &HotkeyWindow::reject);
    // Wide enough for the longest reason on three lines, with room kept
    // for them, so a reason never moves the buttons or is cut off.
    setMinimumWidth(fontMetrics().averageCharWidth() * 60);
    // Three lines are kept for the message, so a reason appearing does not resize the dialog.
    message_->setMinimumHeight(message_->fontMetrics().lineSpacing() * 3);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
}

void HotkeyWindow::recorded(QKeyCombination keys)
{
    // changed_ is set even when the key is refused, and chosen_ keeps the refused key, so accept
    // checks it again.
    changed_ = true;
    chosen_ = settings::hotkeyOf(keys);
    if (const auto why = settings::whyNotAHotkey(*chosen_))
        showRefusal(*why);
    else
        clearMessage();
}

void HotkeyWindow::clearKey()
{
    changed_ = true;
    // An empty chosen_ means no hotkey; because changed_ is set, OK passes the empty value to
    // take_.
    chosen_.reset();
    keys_->clearKeys();
    clearMessage();
    keys_->setFocus(Qt::OtherFocusReason);
}

void HotkeyWindow::showRefusal(const QString& reason)
{
    const QString text = sentence(reason);
    message_->setText(text);
    // Said at once, wherever the focus is, and kept with the editor.
    keys_->setAccessibleDescription(text);
    announce(this, text);
}

void HotkeyWindow::clearMessage()
{
    message_->clear();
    keys_->setAccessibleDescription(
        QStringLiteral("Press the keys, such as Ctrl+Alt+M. Tab moves on, Escape cancels."));
}

void HotkeyWindow::accept()
{
    // If nothing changed, the dialog closes without calling take_.
    if (changed_) {
        // chosen_ may still hold a refused combination, so it is checked again; an empty choice
        // skips this check.
        if (chosen_)
            if (const auto why = settings::whyNotAHotkey(*chosen_)) {
                showRefusal(*why);
                return;
            }
        // take_ returns a reason when it cannot use the choice; the dialog then stays open showing
        // that reason.
        if (const auto why = take_(chosen_)) {
            showRefusal(*why);
            return;
        }
    }
    QDialog::accept();
}

} // namespace ui
