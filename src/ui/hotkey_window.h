#pragma once

#include "settings/hotkey.h"

#include <QDialog>
#include <QKeyCombination>
#include <QKeySequence>
#include <QLineEdit>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace ui {

// Records one key combination: each combination pressed takes the place
// of the one before, at once. Tab and Shift+Tab move on, and Escape and
// Enter on their own are the window's, so the keyboard can always leave it.
// A line edit of its own rather than Qt's key sequence editor, which the
// size-trimmed Qt of the Windows program leaves out and which would wait a
// second for up to three more combinations.
class KeyCombinationEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit KeyCombinationEdit(QWidget* parent = nullptr);

    QKeySequence keySequence() const { return keys_; }
    void setKeySequence(const QKeySequence& keys);
    void clearKeys() { setKeySequence(QKeySequence()); }

signals:
    void recorded(QKeyCombination keys);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QKeySequence keys_;
};

// "System-Wide Key": records the key combination that starts a clean
// wherever the focus is, or none. OK hands it to `take`, which answers
// whether the key now works; a key that cannot (one without Ctrl, Alt or
// Meta that is no function key, one the platform keeps for itself, one
// another program holds) is refused in the window with the reason, and
// the window stays open with nothing changed. Cancel and Escape leave the
// key as it was. Opened with open() or show(), never exec(): its answer
// is what `take` was given.
class HotkeyWindow : public QDialog
{
    Q_OBJECT

public:
    // Takes the chosen key, or none: empty when it now starts a clean,
    // else why not.
    using Take = std::function<std::optional<QString>(const std::optional<settings::Hotkey>&)>;

    HotkeyWindow(const QString& programName, const std::optional<settings::Hotkey>& current,
                 Take take, QWidget* parent = nullptr);

    KeyCombinationEdit* keyEdit() const { return keys_; }
    // Why the key recorded last cannot be taken; empty while there is no
    // reason to show.
    QLabel* message() const { return message_; }
    QPushButton* noneButton() const { return none_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

    // What OK would take: the recorded key, or none.
    std::optional<settings::Hotkey> chosen() const { return chosen_; }

public slots:
    void accept() override;

private:
    void recorded(QKeyCombination keys);
    void clearKey();
    void showRefusal(const QString& reason);
    void clearMessage();

    Take take_;
    std::optional<settings::Hotkey> chosen_;
    bool changed_ = false;
    KeyCombinationEdit* keys_;
    QLabel* message_;
    QPushButton* none_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

} // namespace ui
