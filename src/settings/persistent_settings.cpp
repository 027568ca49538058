#include "settings/persistent_settings.h"

#include "app/rounding.h"

#include <charconv>

namespace settings {
namespace {

void saveNumber(SettingsStore& store, const char* key, qint32 value)
{
    store.save(QString::fromLatin1(key), QString::number(value));
}

qint32 geometryField(float twips)
{
    // Out-of-range sizes cannot come from a real window; keep them sane.
    return kesto::roundToInt32(twips).value_or(0);
}

} // namespace

std::optional<qint32> readStoredNumber(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return kesto::roundToInt32(value);
}

QString geometryText(float twips)
{
    char text[32] = {};
    const auto result = std::to_chars(text, text + sizeof(text), twips);
    return QString::fromLatin1(text, result.ptr - text);
}

void WriteDefaultSettings(SettingsStore& store, AppSettingsRecord& appSettings)
{
    for (const auto& key : kSettingKeys)
        if (key.defaultValue)
            appSettings.*key.field = *key.defaultValue;
    for (const auto& key : kSettingKeys)
        if (key.defaultValue)
            saveNumber(store, key.name, appSettings.*key.field);
    store.sync();
}

void LoadSettingsOnce(SettingsStore& store, AppSettingsRecord& appSettings,
                      const AppSettingsRecord& fallbackGeometry)
{
    if (appSettings.SettingsLoaded)
        return;
    for (const auto& key : kSettingKeys) {
        const qint32 fallback = key.defaultValue.value_or(fallbackGeometry.*key.field);
        appSettings.*key.field = readStoredNumber(store.get(keyName(key))).value_or(fallback);
    }
    appSettings.SettingsLoaded = true;
}

bool KeyMissing(const SettingsStore& store, const char* key)
{
    return store.get(QString::fromLatin1(key)).isEmpty();
}

bool KeyUnusable(const SettingsStore& store, const char* key)
{
    return !readStoredNumber(store.get(QString::fromLatin1(key))).has_value();
}

void SaveGeometry(SettingsStore& store, const WindowGeometry& window)
{
    store.save(QStringLiteral("Height"), geometryText(window.Height));
    store.save(QStringLiteral("Left"), geometryText(window.Left));
    store.save(QStringLiteral("Top"), geometryText(window.Top));
    store.save(QStringLiteral("Width"), geometryText(window.Width));
    store.sync();
}

void SaveAutoCleanValues(SettingsStore& store, const AppSettingsRecord& appSettings)
{
    saveNumber(store, "Active", appSettings.Active);
    saveNumber(store, "Passes", appSettings.Passes);
    saveNumber(store, "PassesZero", appSettings.PassesZero);
    store.sync();
}

void StoreGeometry(const WindowGeometry& window, AppSettingsRecord& appSettings)
{
    appSettings.Height = geometryField(window.Height);
    appSettings.Left = geometryField(window.Left);
    appSettings.Top = geometryField(window.Top);
    appSettings.Width = geometryField(window.Width);
}

} // namespace settings
