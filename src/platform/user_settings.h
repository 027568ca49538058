#pragma once

#include <QSettings>

#include <memory>

namespace kesto {

// The per-user settings store where programs keep theirs on this operating
// system, already opened at the program's own section, so that keys are
// plain names ("Height", "Active", ...).
std::unique_ptr<QSettings> openUserSettings();

// The file openUserSettings() reads and writes, found without opening it
// (opening reads it whole); empty where settings are not kept in a file.
QString userSettingsFile();

} // namespace kesto
