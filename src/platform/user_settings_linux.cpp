#include "platform/user_settings.h"

namespace kesto {

// ~/.config/Kesto Soft.conf (or under $XDG_CONFIG_HOME), section [Orvelle].
std::unique_ptr<QSettings> openUserSettings()
{
    auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                QStringLiteral("Kesto Soft"));
    settings->beginGroup(QStringLiteral("Orvelle"));
    return settings;
}

} // namespace kesto
