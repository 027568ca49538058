#include "platform/user_settings.h"

namespace kesto {

// The registry key HKEY_CURRENT_USER\Software\Kesto Soft\Orvelle, one text
// value per key.
std::unique_ptr<QSettings> openUserSettings()
{
    auto settings =
        std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                    QStringLiteral("Kesto Soft"), QStringLiteral("Orvelle"));
    // Otherwise a key missing here would be read from the organisation's
    // shared defaults, and a store the user emptied would not count as empty.
    settings->setFallbacksEnabled(false);
    return settings;
}

QString userSettingsFile()
{
    return {};
}

} // namespace kesto
