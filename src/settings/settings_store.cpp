#include "settings/settings_store.h"

#include <QSettings>

namespace settings {
namespace {

const QString kSection = QStringLiteral("Orvelle");

QString qualified(const QString& key)
{
    return kSection + QLatin1Char('/') + key;
}

} // namespace

SettingsStore::SettingsStore()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QStringLiteral("Kesto Soft")))
{}

SettingsStore::SettingsStore(const QString& iniFile)
    : settings_(std::make_unique<QSettings>(iniFile, QSettings::IniFormat))
{}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::get(const QString& key) const
{
    // A damaged file may hold anything under the key: only text counts.
    const QVariant value = settings_->value(qualified(key));
    return value.canConvert<QString>() ? value.toString() : QString();
}

void SettingsStore::save(const QString& key, const QString& text)
{
    settings_->setValue(qualified(key), text);
}

void SettingsStore::remove(const QString& key)
{
    settings_->remove(qualified(key));
}

void SettingsStore::sync()
{
    settings_->sync();
}

QString SettingsStore::fileName() const
{
    return settings_->fileName();
}

} // namespace settings
