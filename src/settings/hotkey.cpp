/*
 * Turns a system-wide key between its stored text ("Ctrl+Alt+M") and a Hotkey of modifiers plus
 * one key, and decides whether it may be taken. parseHotkey reads every part before the last '+'
 * as a modifier name and the last as a key name, then rejects whatever whyNotAHotkey objects to.
 * Hotkey::text writes it back using the first name of each modifier and key. readHotkey and
 * saveHotkey carry that text through the settings store under its one text key.
 */
#include "settings/hotkey.h"

#include "settings/app_settings.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <utility>

namespace settings {
namespace {

struct NamedKey
{
    const char* name;
    Qt::Key key;
};

// The first name of a key is the one the program writes.
constexpr std::array<NamedKey, 22> kNamedKeys{{
    {"Space", Qt::Key_Space},
    {"Tab", Qt::Key_Tab},
    {"Return", Qt::Key_Return},
    {"Enter", Qt::Key_Return},
    {"Esc", Qt::Key_Escape},
    {"Escape", Qt::Key_Escape},
    {"Backspace", Qt::Key_Backspace},
    {"Ins", Qt::Key_Insert},
    {"Insert", Qt::Key_Insert},
    {"Del", Qt::Key_Delete},
    {"Delete", Qt::Key_Delete},
    {"Home", Qt::Key_Home},
    {"End", Qt::Key_End},
    {"PgUp", Qt::Key_PageUp},
    {"PageUp", Qt::Key_PageUp},
    {"PgDown", Qt::Key_PageDown},
    {"PageDown", Qt::Key_PageDown},
    {"Left", Qt::Key_Left},
    {"Right", Qt::Key_Right},
    {"Up", Qt::Key_Up},
    {"Down", Qt::Key_Down},
    {"Pause", Qt::Key_Pause},
}};

// Function keys run F1 to F24, counted on from Qt::Key_F1, whose codes follow one another.
constexpr int kHighestFunctionKey = 24;

struct NamedModifier
{
    const char* name;
    Qt::KeyboardModifier modifier;
};

// In the order the program writes them.
constexpr std::array<NamedModifier, 7> kModifiers{{
    {"Ctrl", Qt::ControlModifier},
    {"Control", Qt::ControlModifier},
    {"Alt", Qt::AltModifier},
    {"Shift", Qt::ShiftModifier},
    {"Meta", Qt::MetaModifier},
    {"Super", Qt::MetaModifier},
    {"Win", Qt::MetaModifier},
}};

bool isFunctionKey(Qt::Key key)
{
    // The upper bound is exclusive, so F24 (Key_F1 + 23) is the last key that counts.
    return key >= Qt::Key_F1 && key < Qt::Key_F1 + kHighestFunctionKey;
}

std::optional<Qt::Key> keyNamed(const QString& name)
{
    // A single character is a letter in either case or a digit; "m" gives Qt::Key_M, whose code is
    // 'M'.
    if (name.size() == 1) {
        const QChar c = name.at(0).toUpper();
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return static_cast<Qt::Key>(c.unicode());
        return std::nullopt;
    }
    // "F12" gives Key_F1 + 11. A leading zero ("F05") is refused here and then matches no name in
    // the table.
    if (name.size() > 1 && name.at(0).toUpper() == QLatin1Char('F')) {
        bool isNumber = false;
        const int number = name.mid(1).toInt(&isNumber);
        if (isNumber && number >= 1 && number <= kHighestFunctionKey &&
            name.at(1) != QLatin1Char('0'))
            return static_cast<Qt::Key>(Qt::Key_F1 + number - 1);
    }
    // Names match case-insensitively, so "pgup" and "PageUp" both give Key_PageUp.
    for (const auto& named : kNamedKeys)
        if (name.compare(QLatin1String(named.name), Qt::CaseInsensitive) == 0)
            return named.key;
    return std::nullopt;
}

QString keyText(Qt::Key key)
{
    if (isFunctionKey(key))
        return QStringLiteral("F") + QString::number(key - Qt::Key_F1 + 1);
    for (const auto& named : kNamedKeys)
        if (named.key == key)
            return QLatin1String(named.name);
    // A letter's or digit's key code is its own character, so Key_M writes "M".
    return QString(QChar(static_cast<char16_t>(key)));
}

} // namespace

QString Hotkey::text() const
{
    QString text;
    // Control, Super and Win share flags with Ctrl and Meta; each flag is written once, under its
    // first name: Control plus Meta writes "Ctrl+Meta+".
    Qt::KeyboardModifiers written;
    for (const auto& named : kModifiers)
        if (modifiers.testFlag(named.modifier) && !written.testFlag(named.modifier)) {
            text += QLatin1String(named.name) + QLatin1Char('+');
            written |= named.modifier;
        }
    return text + keyText(key);
}

std::optional<Hotkey> parseHotkey(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('+'));
    Hotkey hotkey;
    // A modifier given twice, even under another name ("Ctrl+Control+M"), rejects the text. Empty
    // text splits into one empty part, which names no key, so it reads as none.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QString name = parts.at(i).trimmed();
        const auto named = std::find_if(kModifiers.begin(), kModifiers.end(), [&](const auto& m) {
            return name.compare(QLatin1String(m.name), Qt::CaseInsensitive) == 0;
        });
        if (named == kModifiers.end() || hotkey.modifiers.testFlag(named->modifier))
            return std::nullopt;
        hotkey.modifiers |= named->modifier;
    }
    const auto key = keyNamed(parts.constLast().trimmed());
    if (!key)
        return std::nullopt;
    hotkey.key = *key;
    if (whyNotAHotkey(hotkey))
        return std::nullopt;
    return hotkey;
}

Hotkey hotkeyOf(QKeyCombination keys)
{
    // Flags outside these four, such as the keypad flag, are dropped.
    const Qt::KeyboardModifiers kept =
        Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier;
    return {keys.keyboardModifiers() & kept, keys.key()};
}

// Returns the reason as text, or nothing when the key may be taken.
std::optional<QString> whyNotAHotkey(const Hotkey& hotkey)
{
    const bool named = std::any_of(kNamedKeys.begin(), kNamedKeys.end(),
                                   [&](const auto& n) { return n.key == hotkey.key; });
    const bool letterOrDigit = (hotkey.key >= Qt::Key_A && hotkey.key <= Qt::Key_Z) ||
                               (hotkey.key >= Qt::Key_0 && hotkey.key <= Qt::Key_9);
    if (!named && !letterOrDigit && !isFunctionKey(hotkey.key))
        return QStringLiteral("a system-wide key is a letter, a digit, F1 to F24 or a key such "
                              "as Space, Home or PgUp");
    // A key that types a character on its own, or with Shift only, would be
    // taken from every program the user types into.
    const Qt::KeyboardModifiers chording = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // Shift alone does not count as chording: "Shift+A" is refused, while "F5" and "Shift+F5"
    // pass.
    if (!(hotkey.modifiers & chording) && !isFunctionKey(hotkey.key))
        return QStringLiteral("a key without Ctrl, Alt or Meta must be a function key: any other "
                              "would be taken from every program you type into");
    return std::nullopt;
}

std::optional<Hotkey> readHotkey(const SettingsStore& store)
{
    return parseHotkey(store.get(QLatin1String(kHotkeyKeyName)));
}

bool saveHotkey(SettingsStore& store, const std::optional<Hotkey>& hotkey)
{
    // None is stored as empty text, which parseHotkey reads back as none; the result is whatever
    // the store's sync reports.
    store.save(QLatin1String(kHotkeyKeyName), hotkey ? hotkey->text() : QString());
    return store.sync();
}

} // namespace settings
