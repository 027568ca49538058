#pragma once

#include <QString>

#include <memory>

class QSettings;

namespace settings {

// The per-user settings store: organisation "Kesto Soft", section
// "Orvelle", every value text. On Linux the file is
// ~/.config/Kesto Soft.conf (or under $XDG_CONFIG_HOME).
class SettingsStore
{
public:
    SettingsStore();
    // A store in a file of its own, for tests.
    explicit SettingsStore(const QString& iniFile);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Empty text for a key that is absent.
    QString get(const QString& key) const;
    void save(const QString& key, const QString& text);
    void remove(const QString& key);
    // Writes what is pending to disk.
    void sync();
    QString fileName() const;

private:
    std::unique_ptr<QSettings> settings_;
};

} // namespace settings
