#pragma once

#include <QString>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <limits>
#include <optional>

namespace settings {

// Where a window stands and how large it is, outside measures, in twips.
struct WindowGeometry
{
    float Height = 0;
    float Left = 0;
    float Top = 0;
    float Width = 0;
};

// The values that survive between runs, as the program holds them while it
// runs. Geometry is shared by the main and settings windows.
struct AppSettingsRecord
{
    qint32 Height = 0;
    qint32 Left = 0;
    qint32 Top = 0;
    qint32 Width = 0;
    qint32 TipsTime = 0;
    qint32 BackColour = 0;
    qint32 ForeColour = 0;
    qint32 Active = 0;
    qint32 Passes = 0;
    qint32 PassesZero = 0;
    qint32 CleanBelow = 0;
    qint32 CleanEvery = 0;
    qint32 CloseToTray = 0;
    // 1: cleans spare programs' memory (stop before it would go to swap).
    qint32 Gentle = 0;
    // The system-wide key that starts a clean, as text ("Ctrl+Alt+M");
    // empty when there is none.
    QString Hotkey;

    // The store has been read during this run.
    bool SettingsLoaded = false;
};

// The stored keys, in the order LoadSettingsOnce reads them.
enum class Key
{
    Height,
    Left,
    Top,
    Width,
    TipsTime,
    BackColour,
    ForeColour,
    Active,
    Passes,
    PassesZero,
    CleanBelow,
    CleanEvery,
    CloseToTray,
    Gentle
};

// One row per stored key: its name in the store, its field in the record,
// the value WriteDefaultSettings writes (none for geometry, which the main
// window's placement reset writes instead) and the values it may take; any
// other stored value is damaged and reads as the default.
struct SettingKey
{
    Key key;
    const char* name;
    qint32 AppSettingsRecord::*field;
    std::optional<qint32> defaultValue;
    qint32 lowest = std::numeric_limits<qint32>::min();
    qint32 highest = std::numeric_limits<qint32>::max();
    // Earlier versions did not store the key: a file without it is no
    // damage, and it takes its default silently.
    bool addedLater = false;

    bool isGeometry() const { return !defaultValue.has_value(); }
    bool allows(qint32 value) const { return value >= lowest && value <= highest; }
    // The whole number written in `text` (as on a command line), where this
    // key allows it.
    std::optional<qint32> allowedWholeNumber(const QString& text) const
    {
        bool isNumber = false;
        const int value = text.toInt(&isNumber);
        if (!isNumber || !allows(value))
            return std::nullopt;
        return value;
    }
};

// Every read and write of the store goes through this table: no key name is
// spelt anywhere else.
inline constexpr std::array<SettingKey, 14> kSettingKeys{{
    {Key::Height, "Height", &AppSettingsRecord::Height, std::nullopt},
    {Key::Left, "Left", &AppSettingsRecord::Left, std::nullopt},
    {Key::Top, "Top", &AppSettingsRecord::Top, std::nullopt},
    {Key::Width, "Width", &AppSettingsRecord::Width, std::nullopt},
    // Display time in milliseconds.
    {Key::TipsTime, "TipsTime", &AppSettingsRecord::TipsTime, 8000, 0},
    // 0x80000018, the info background.
    {Key::BackColour, "BackColour", &AppSettingsRecord::BackColour, -2147483624},
    {Key::ForeColour, "ForeColour", &AppSettingsRecord::ForeColour, 0},
    {Key::Active, "Active", &AppSettingsRecord::Active, 0, 0, 1},
    {Key::Passes, "Passes", &AppSettingsRecord::Passes, 0, 0, 99},
    {Key::PassesZero, "PassesZero", &AppSettingsRecord::PassesZero, 1, 1, 99},
    // Percent of installed memory below which the main window cleans by
    // itself; 0 is off.
    {Key::CleanBelow, "CleanBelow", &AppSettingsRecord::CleanBelow, 0, 0, 90, true},
    // Minutes between the cleans the running program makes by itself, up
    // to a day; 0 is off.
    {Key::CleanEvery, "CleanEvery", &AppSettingsRecord::CleanEvery, 0, 0, 1440, true},
    // 1: closing the main window by its frame hides it to the tray, where
    // there is one; 0: the close ends the program, as it always has.
    {Key::CloseToTray, "CloseToTray", &AppSettingsRecord::CloseToTray, 0, 0, 1, true},
    // 1: a clean stops before programs' memory would go out to swap; 0:
    // the full clean.
    {Key::Gentle, "Gentle", &AppSettingsRecord::Gentle, 0, 0, 1, true},
}};

// The one key held as text rather than as a number: the system-wide key
// that starts a clean. Absent or empty means none; text that is no key
// combination reads as none as well.
inline constexpr const char* kHotkeyKeyName = "Hotkey";

constexpr const SettingKey& setting(Key key)
{
    return kSettingKeys[static_cast<std::size_t>(key)];
}

static_assert([] {
    for (std::size_t row = 0; row < kSettingKeys.size(); ++row)
        if (static_cast<std::size_t>(kSettingKeys[row].key) != row)
            return false;
    return true;
}());

inline QString keyName(Key key)
{
    return QString::fromLatin1(setting(key).name);
}

} // namespace settings
