#pragma once

#include "settings/app_settings.h"
#include "settings/settings_store.h"

#include <optional>

namespace settings {

// Stored text as the program reads it: a number rounded half to even to a
// signed 32-bit value; empty when the text is absent, not a number, or out
// of that range.
std::optional<qint32> readStoredNumber(const QString& text);

// The key's stored value when it is a number the key allows; empty when it
// is absent or damaged.
std::optional<qint32> readSetting(const SettingsStore& store, Key key);

// Geometry as stored: the shortest text that reads back as the same
// single-precision value ("2325", "2325.5").
QString geometryText(float twips);

// Puts the default of each non-geometry key that is missing or damaged into
// the record and the store, in table order. Valid values are kept, so one
// damaged key never costs the user the others.
void WriteDefaultSettings(SettingsStore& store, AppSettingsRecord& appSettings);

// Reads all ten keys into the record, once per run. A key that is absent
// or damaged reads as its default; geometry as `fallbackGeometry`.
void LoadSettingsOnce(SettingsStore& store, AppSettingsRecord& appSettings,
                      const AppSettingsRecord& fallbackGeometry);

// The store has no text for the key.
bool KeyMissing(const SettingsStore& store, Key key);

// The store has no value the key allows (absent, not a number, or out of
// the key's range).
bool KeyUnusable(const SettingsStore& store, Key key);

// Writes Height, Left, Top, Width in that order.
void SaveGeometry(SettingsStore& store, const WindowGeometry& window);

// Writes one value as it is stored; false when it could not be written.
bool SaveSetting(SettingsStore& store, Key key, qint32 value);

// Writes Active, Passes, PassesZero in that order.
void SaveAutoCleanValues(SettingsStore& store, const AppSettingsRecord& appSettings);

// The window's geometry rounded half to even into the record.
void StoreGeometry(const WindowGeometry& window, AppSettingsRecord& appSettings);

} // namespace settings
