#include "platform/user_settings.h"

#include <QStandardPaths>

namespace kesto {

// ~/.config/Kesto Soft.conf (or under $XDG_CONFIG_HOME), section [Orvelle].
std::unique_ptr<QSettings> openUserSettings()
{
    auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                QStringLiteral("Kesto Soft"));
    settings->beginGroup(QStringLiteral("Orvelle"));
    return settings;
}

QString userSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Kesto Soft.conf");
}

} // namespace kesto
