#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

class QSettings;

namespace settings {

// The per-user settings store: organisation "Kesto Soft", section
// "Orvelle", every value text. On Linux the file is
// ~/.config/Kesto Soft.conf (or under $XDG_CONFIG_HOME); on Windows the
// registry key HKEY_CURRENT_USER\Software\Kesto Soft\Orvelle.
//
// A settings file is checked before it is read, and each fault is said once
// on standard error:
// - Anything at its path that is not a regular file (a FIFO, a folder) is
//   never opened: reading a FIFO would wait for a writer forever. Nor is a
//   file that cannot be read. The store starts empty and saves nothing
//   there during this run.
// - A file far larger than any this program writes is damaged (reading and
//   rewriting it would take the memory and time of a much larger program):
//   it is moved aside under another name and the store starts empty.
// - Damaged lines (an open quote, a trailing backslash, bytes that are not
//   text) are left out and every sound line is kept, so one damaged line
//   costs only its own key. The file as it was is kept under another name.
//   Where the file cannot be rewritten (a read-only folder, a full disk),
//   the sound lines are still what the store holds for the run.
//
// Saves stay pending in the store until sync() writes them. A file is only
// ever replaced by one written whole beside it, so a failed save leaves the
// file as it was and what is pending for a later try. The toolkit waits for
// the file's lock without end, so sync() takes the lock with a bounded wait.
class SettingsStore
{
public:
    SettingsStore();
    // A store in a file of its own, for tests.
    explicit SettingsStore(const QString& iniFile);
    // Writes what is still pending.
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Larger than this, a settings file is damaged. The program's own file
    // is well under a kilobyte.
    static constexpr qint64 kLargestSoundFile = 1024 * 1024;
    // How long the first save waits for the lock of the settings file; a
    // sound lock is held for the moment a write takes. Once the lock could
    // not be taken, later saves try it without waiting.
    static constexpr int kLockWaitMs = 2000;

    // Empty text for a key that is absent.
    QString get(const QString& key) const;
    void save(const QString& key, const QString& text);
    void remove(const QString& key);
    // Writes what is pending to disk. False when it could not; the first
    // failure is said once on standard error.
    bool sync();
    QString fileName() const;
    // Where a damaged file was moved or copied, else empty.
    QString damagedFileKeptAs() const { return damagedFileKeptAs_; }

    // The store as it was opened, before anything was saved: the text of
    // each key present, and the keys whose lines were damaged.
    struct Opening
    {
        std::map<QString, QString> texts;
        QStringList keysOnDamagedLines;
    };
    // Given once, to the first caller: later calls get nothing.
    std::optional<Opening> takeOpening();

private:
    void openFile(const QString& file);
    void noteOpening();
    bool refuseIfNotARegularFile(const QString& file);
    void refuseUnreadable(const QString& file, const QString& why);
    void setAsideIfTooLarge(const QString& file);
    // The text to read: the file without its damaged lines.
    QByteArray leaveOutDamagedLines(const QByteArray& contents);
    bool keepDamagedLinesAside(const QByteArray& contents, QString* error);
    bool syncFile();
    bool syncRegistry();
    // What a failed save says of the file, where there is one.
    QString keptAsItWas() const;
    void reportFailure(const QString& why);

    // The registry where settings are not kept in a file, else none.
    std::unique_ptr<QSettings> settings_;
    QString file_;
    // The file's own section as last read or written.
    std::map<QString, QString> values_;
    // Saved but not yet written; an empty value is a removal.
    std::map<QString, std::optional<QString>> pending_;
    std::optional<Opening> opening_;
    QStringList keysOnDamagedLines_;
    QString damagedFileKeptAs_;
    // The path holds no file this program may read or replace.
    bool refused_ = false;
    bool damagedLinesKeptAside_ = false;
    bool lockFailed_ = false;
    bool reportedFailure_ = false;
};

} // namespace settings
