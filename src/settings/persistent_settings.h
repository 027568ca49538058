#pragma once

#include "settings/app_settings.h"
#include "settings/settings_store.h"

#include <optional>

namespace settings {

// Stored text as the program reads it: a number rounded half to even to a
// signed 32-bit value; empty when the text is absent, not a number, or out
// of that range.
std::optional<qint32> readStoredNumber(const QString& text);

// Geometry as stored: the shortest text that reads back as the same
// single-precision value ("2325", "2325.5").
QString geometryText(float twips);

// Sets the six non-geometry values to their defaults in the record, then
// writes them in table order.
void WriteDefaultSettings(SettingsStore& store, AppSettingsRecord& appSettings);

// Reads all ten keys into the record, once per run. A key that is absent
// or unusable reads as its default; geometry as `fallbackGeometry`.
void LoadSettingsOnce(SettingsStore& store, AppSettingsRecord& appSettings,
                      const AppSettingsRecord& fallbackGeometry);

// The store has no text for the key.
bool KeyMissing(const SettingsStore& store, const char* key);

// The store has no usable number for the key (absent, not a number, or
// outside the 32-bit range).
bool KeyUnusable(const SettingsStore& store, const char* key);

// Writes Height, Left, Top, Width in that order.
void SaveGeometry(SettingsStore& store, const WindowGeometry& window);

// Writes Active, Passes, PassesZero in that order.
void SaveAutoCleanValues(SettingsStore& store, const AppSettingsRecord& appSettings);

// The window's geometry rounded half to even into the record.
void StoreGeometry(const WindowGeometry& window, AppSettingsRecord& appSettings);

} // namespace settings
