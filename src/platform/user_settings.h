#pragma once

#include <QSettings>

#include <memory>

namespace kesto {

// The per-user settings store where programs keep theirs on this operating
// system, when it is not a file (the Windows registry), already opened at
// the program's own section, so that keys are plain names ("Height",
// "Active", ...). None where settings are kept in userSettingsFile(), which
// the settings store reads and writes itself.
std::unique_ptr<QSettings> openUserSettings();

// The file where settings are kept, found without opening it; empty where
// settings are not kept in a file.
QString userSettingsFile();

} // namespace kesto
