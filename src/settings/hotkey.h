#pragma once

#include "settings/settings_store.h"

#include <QString>
#include <Qt>

#include <optional>

namespace settings {

// A system-wide key combination that starts a clean: one key and its
// modifiers. Only combinations that cannot be typed by accident are taken:
// a key with Ctrl, Alt or Meta, or a function key.
struct Hotkey
{
    Qt::KeyboardModifiers modifiers;
    Qt::Key key = Qt::Key_unknown;

    // As the program writes it: "Ctrl+Alt+M".
    QString text() const;
    bool operator==(const Hotkey&) const = default;
};

// The combination as the keyboard gave it, such as a key sequence
// editor's; modifiers other than Ctrl, Alt, Shift and Meta (the keypad's)
// are left out. It may be no key the program takes: see whyNotAHotkey.
Hotkey hotkeyOf(QKeyCombination keys);

// Why `hotkey` can be no system-wide key, in one line; empty when it can
// be one. Its key must be a letter, a digit, F1 to F24 or one of the named
// keys, and one without Ctrl, Alt or Meta must be a function key.
std::optional<QString> whyNotAHotkey(const Hotkey& hotkey);

// The combination written as "Ctrl+Alt+M" (modifiers Ctrl or Control, Alt,
// Shift, Meta, Super or Win, in any order and case; one key: a letter, a
// digit, F1 to F24 or a named key such as Space, Home or PgUp). Empty when
// the text is no such combination.
std::optional<Hotkey> parseHotkey(const QString& text);

// The stored key; empty when none is stored or the text is not one.
std::optional<Hotkey> readHotkey(const SettingsStore& store);
// Stores the key, or none; false when the store could not be written.
bool saveHotkey(SettingsStore& store, const std::optional<Hotkey>& hotkey);

} // namespace settings
