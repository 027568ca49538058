/*
 * Reads, checks, repairs and writes the program's numeric settings through a SettingsStore, driven
 * by the kSettingKeys table, whose rows give each key's record field, allowed values and optional
 * default. WriteDefaultSettings first reports what the store held damaged or missing when opened,
 * then fills in defaults. LoadSettingsOnce then fills the record. Every save only queues text in
 * the store; nothing reaches the file or registry until the store's sync.
 */
#include "settings/persistent_settings.h"

#include "shared/rounding.h"

#include <algorithm>
#include <charconv>

namespace settings {
namespace {

// Stored as plain decimal integer text, which readStoredNumber reads back unchanged.
void saveNumber(SettingsStore& store, Key key, qint32 value)
{
    store.save(keyName(key), QString::number(value));
}

// The keys the store had damaged or missing when it was opened, each with
// why: "Passes (damaged)", "Height (missing)".
QStringList keysNeedingRepair(const SettingsStore::Opening& opening)
{
    QStringList repaired;
    // A key named on a damaged line is reported as that first, even if a sound line also stored
    // it.
    for (const auto& row : kSettingKeys) {
        const QString name = keyName(row.key);
        const auto stored = opening.texts.find(name);
        if (opening.keysOnDamagedLines.contains(name)) {
            repaired.append(name + QStringLiteral(" (damaged line)"));
        } else if (stored == opening.texts.end()) {
            // A file from before the key existed lacks it: no damage.
            if (!row.addedLater)
                repaired.append(name + QStringLiteral(" (missing)"));
        } else if (const auto value = readStoredNumber(stored->second);
                   !value || !row.allows(*value)) {
            repaired.append(name + QStringLiteral(" (damaged)"));
        }
    }
    return repaired;
}

void reportRepairs(SettingsStore& store)
{
    // Taking the opening empties the store's snapshot, so a second call returns at once and
    // repairs are reported only once.
    const auto opening = store.takeOpening();
    // An empty store is a first run, not a repair.
    if (!opening || (opening->texts.empty() && opening->keysOnDamagedLines.isEmpty()))
        return;
    const QStringList repaired = keysNeedingRepair(*opening);
    if (repaired.isEmpty())
        return;
    // The space after the name keeps one key's label from matching a longer key that starts with
    // the same name.
    const bool geometry = std::any_of(repaired.begin(), repaired.end(), [](const QString& key) {
        return std::any_of(kSettingKeys.begin(), kSettingKeys.end(), [&](const SettingKey& row) {
            return row.isGeometry() && key.startsWith(keyName(row.key) + u' ');
        });
    });
    qWarning("kesto-orvelle: settings repaired in %s: %s; each now holds its default%s",
             qUtf8Printable(store.fileName()), qUtf8Printable(repaired.join(u", ")),
             geometry ? " (the window's geometry: its reset placement)" : "");
}

// A value outside the 32-bit range becomes 0 rather than failing.
qint32 geometryField(float twips)
{
    // Out-of-range sizes cannot come from a real window; keep them sane.
    return kesto::roundToInt32(twips).value_or(0);
}

} // namespace

std::optional<qint32> readStoredNumber(const QString& text)
{
    bool ok = false;
    // Text such as "2325.5" is accepted and rounds half to even to 2326; "2324.5" gives 2324.
    const double value = text.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return kesto::roundToInt32(value);
}

std::optional<qint32> readSetting(const SettingsStore& store, Key key)
{
    const auto value = readStoredNumber(store.get(keyName(key)));
    // Absent text is empty, fails the number read and so reads as unusable, like damaged text.
    if (!value || !setting(key).allows(*value))
        return std::nullopt;
    return value;
}

QString geometryText(float twips)
{
    // The result is not zero-terminated; its length comes from the returned end pointer.
    char text[32] = {};
    const auto result = std::to_chars(text, text + sizeof(text), twips);
    return QString::fromLatin1(text, result.ptr - text);
}

void WriteDefaultSettings(SettingsStore& store, AppSettingsRecord& appSettings)
{
    reportRepairs(store);
    bool wrote = false;
    for (const auto& row : kSettingKeys) {
        // A valid stored value is never overwritten, and geometry keys get nothing written here.
        if (row.isGeometry() || readSetting(store, row.key))
            continue;
        appSettings.*row.field = *row.defaultValue;
        saveNumber(store, row.key, *row.defaultValue);
        wrote = true;
    }
    // One sync covers all the defaults, and only when at least one was queued.
    if (wrote)
        store.sync();
}

void LoadSettingsOnce(SettingsStore& store, AppSettingsRecord& appSettings,
                      const AppSettingsRecord& fallbackGeometry)
{
    // A second call leaves the record as the first call set it, even if the store has changed
    // since.
    if (appSettings.SettingsLoaded)
        return;
    for (const auto& row : kSettingKeys) {
        // Geometry keys have no default of their own and take the matching field of
        // fallbackGeometry.
        const qint32 fallback = row.defaultValue.value_or(fallbackGeometry.*row.field);
        appSettings.*row.field = readSetting(store, row.key).value_or(fallback);
    }
    appSettings.SettingsLoaded = true;
}

bool KeyMissing(const SettingsStore& store, Key key)
{
    // A queued removal also reads as empty, so the key counts as missing before sync.
    return store.get(keyName(key)).isEmpty();
}

bool KeyUnusable(const SettingsStore& store, Key key)
{
    return !readSetting(store, key).has_value();
}

void SaveGeometry(SettingsStore& store, const WindowGeometry& window)
{
    // The unrounded float text is stored; the record gets rounded values only through
    // StoreGeometry.
    store.save(keyName(Key::Height), geometryText(window.Height));
    store.save(keyName(Key::Left), geometryText(window.Left));
    store.save(keyName(Key::Top), geometryText(window.Top));
    store.save(keyName(Key::Width), geometryText(window.Width));
    store.sync();
}

void SaveSize(SettingsStore& store, const WindowGeometry& window)
{
    store.save(keyName(Key::Height), geometryText(window.Height));
    store.save(keyName(Key::Width), geometryText(window.Width));
    store.sync();
}

bool SaveSetting(SettingsStore& store, Key key, qint32 value)
{
    saveNumber(store, key, value);
    // Only this save passes on the sync result; the others drop it.
    return store.sync();
}

void SaveAutoCleanValues(SettingsStore& store, const AppSettingsRecord& appSettings)
{
    for (const Key key : {Key::Active, Key::Passes, Key::PassesZero})
        saveNumber(store, key, appSettings.*setting(key).field);
    store.sync();
}

void StoreGeometry(const WindowGeometry& window, AppSettingsRecord& appSettings)
{
    appSettings.Height = geometryField(window.Height);
    appSettings.Left = geometryField(window.Left);
    appSettings.Top = geometryField(window.Top);
    appSettings.Width = geometryField(window.Width);
}

void StoreSize(const WindowGeometry& window, AppSettingsRecord& appSettings)
{
    appSettings.Height = geometryField(window.Height);
    appSettings.Width = geometryField(window.Width);
}

} // namespace settings
