#include "platform/user_settings.h"

#include <QStandardPaths>

namespace kesto {

// The file is the store: the settings store reads and writes it itself, so
// that it is only ever replaced by a file written whole.
std::unique_ptr<QSettings> openUserSettings()
{
    return nullptr;
}

// ~/.config/Kesto Soft.conf (or under $XDG_CONFIG_HOME), section [Orvelle].
QString userSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Kesto Soft.conf");
}

} // namespace kesto
