#pragma once

#include <QString>

#include <memory>

class QSettings;

namespace settings {

// The per-user settings store: organisation "Kesto Soft", section
// "Orvelle", every value text. On Linux the file is
// ~/.config/Kesto Soft.conf (or under $XDG_CONFIG_HOME); on Windows the
// registry key HKEY_CURRENT_USER\Software\Kesto Soft\Orvelle.
//
// A settings file far larger than any this program writes is damaged
// (reading and rewriting it would take the memory and time of a much larger
// program): it is moved aside under another name, said so on standard
// error, and the store starts empty, so the program starts with defaults
// and writes a fresh file.
class SettingsStore
{
public:
    SettingsStore();
    // A store in a file of its own, for tests.
    explicit SettingsStore(const QString& iniFile);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Larger than this, a settings file is damaged. The program's own file
    // is well under a kilobyte.
    static constexpr qint64 kLargestSoundFile = 1024 * 1024;

    // Empty text for a key that is absent.
    QString get(const QString& key) const;
    void save(const QString& key, const QString& text);
    void remove(const QString& key);
    // Writes what is pending to disk; says once on standard error when the
    // file could not be written. False once a write has failed: the store
    // keeps its first error.
    bool sync();
    QString fileName() const;
    // Where a damaged file was moved at start, else empty.
    QString damagedFileKeptAs() const { return damagedFileKeptAs_; }

private:
    void setAsideIfDamaged(const QString& file);

    std::unique_ptr<QSettings> settings_;
    QString damagedFileKeptAs_;
    bool reportedFailure_ = false;
};

} // namespace settings
