#pragma once

#include <QString>
#include <QtGlobal>

#include <array>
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

    // The store has been read during this run.
    bool SettingsLoaded = false;
};

// One row per stored key: its name in the store, its field in the record,
// and the value WriteDefaultSettings writes (none for geometry, which the
// main window's placement reset writes instead).
struct SettingKey
{
    const char* name;
    qint32 AppSettingsRecord::*field;
    std::optional<qint32> defaultValue;
};

// In the order LoadSettingsOnce reads them.
inline constexpr std::array<SettingKey, 10> kSettingKeys{{
    {"Height", &AppSettingsRecord::Height, std::nullopt},
    {"Left", &AppSettingsRecord::Left, std::nullopt},
    {"Top", &AppSettingsRecord::Top, std::nullopt},
    {"Width", &AppSettingsRecord::Width, std::nullopt},
    {"TipsTime", &AppSettingsRecord::TipsTime, 8000},
    {"BackColour", &AppSettingsRecord::BackColour, -2147483624}, // 0x80000018, info background
    {"ForeColour", &AppSettingsRecord::ForeColour, 0},
    {"Active", &AppSettingsRecord::Active, 0},
    {"Passes", &AppSettingsRecord::Passes, 0},
    {"PassesZero", &AppSettingsRecord::PassesZero, 1},
}};

inline QString keyName(const SettingKey& key)
{
    return QString::fromLatin1(key.name);
}

} // namespace settings
