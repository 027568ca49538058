#include "settings/settings_store.h"

#include "platform/user_settings.h"
#include "settings/ini_text.h"
#include "settings/settings_file_lines.h"
#include "settings/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>

#include <utility>

namespace settings {
namespace {

const QString kSection = QStringLiteral("Orvelle");

// The first free name beside `file`: "NAME.damaged", "NAME.damaged-2", ...
QString freeDamagedName(const QString& file)
{
    const QString base = file + QStringLiteral(".damaged");
    QString name = base;
    for (int number = 2; QFileInfo::exists(name); ++number)
        name = base + QLatin1Char('-') + QString::number(number);
    return name;
}

QString lockFailureText(const QString& lockName, QLockFile::LockError error)
{
    if (error == QLockFile::LockFailedError)
        return QStringLiteral("its lock %1 could not be taken within %2 s: it is held by another "
                              "program or is not a lock file")
            .arg(lockName)
            .arg(SettingsStore::kLockWaitMs / 1000);
    return QStringLiteral("its lock %1 cannot be made there").arg(lockName);
}

} // namespace

SettingsStore::SettingsStore()
{
    // Where settings are not kept in a file (the Windows registry) there is
    // no file to check.
    if (const QString file = kesto::userSettingsFile(); file.isEmpty())
        settings_ = kesto::openUserSettings();
    else
        openFile(file);
    noteOpening();
}

SettingsStore::SettingsStore(const QString& iniFile)
{
    openFile(iniFile);
    noteOpening();
}

SettingsStore::~SettingsStore()
{
    if (!pending_.empty())
        sync();
}

void SettingsStore::openFile(const QString& file)
{
    file_ = file;
    if (refuseIfNotARegularFile(file))
        return;
    setAsideIfTooLarge(file);
    if (!QFileInfo::exists(file))
        return;
    QString error;
    const auto contents = readWholeFile(file, &error);
    if (!contents) {
        refuseUnreadable(file, error);
        return;
    }
    const QByteArray text = leaveOutDamagedLines(*contents);
    if (auto texts = readSection(text, kSection, &error))
        values_ = std::move(*texts);
    else
        values_ = readSectionOfFile(file, kSection);
}

void SettingsStore::noteOpening()
{
    opening_.emplace();
    opening_->keysOnDamagedLines = keysOnDamagedLines_;
    if (settings_) {
        for (const QString& key : settings_->childKeys())
            if (const QString text = get(key); !text.isEmpty())
                opening_->texts.emplace(key, text);
        return;
    }
    for (const auto& [key, text] : values_)
        if (!text.isEmpty())
            opening_->texts.emplace(key, text);
}

bool SettingsStore::refuseIfNotARegularFile(const QString& file)
{
    const QFileInfo info(file);
    if (!info.exists() || info.isFile())
        return false;
    refused_ = true;
    qWarning("kesto-orvelle: the settings path %s is not a regular file (a FIFO, a folder or a "
             "device); it is left alone: the program starts with default settings and saves "
             "none during this run",
             qUtf8Printable(file));
    return true;
}

// Saving over a file that could not be read would replace what the user
// stored with defaults.
void SettingsStore::refuseUnreadable(const QString& file, const QString& why)
{
    refused_ = true;
    qWarning("kesto-orvelle: the settings file %s could not be read (%s); it is left alone: the "
             "program starts with default settings and saves none during this run",
             qUtf8Printable(file), qUtf8Printable(why));
}

void SettingsStore::setAsideIfTooLarge(const QString& file)
{
    const QFileInfo info(file);
    if (info.size() <= kLargestSoundFile)
        return;
    const QString aside = freeDamagedName(file);
    if (QFile::rename(file, aside)) {
        damagedFileKeptAs_ = aside;
        qWarning("kesto-orvelle: the settings file %s is damaged (%lld bytes, far more than this "
                 "program writes); kept as %s, starting with default settings",
                 qUtf8Printable(file), static_cast<long long>(info.size()), qUtf8Printable(aside));
    } else {
        // Removing what cannot be kept would lose it: read it as it is.
        qWarning("kesto-orvelle: the settings file %s is damaged (%lld bytes) and could not be "
                 "moved aside",
                 qUtf8Printable(file), static_cast<long long>(info.size()));
    }
}

QByteArray SettingsStore::leaveOutDamagedLines(const QByteArray& contents)
{
    // A file too large that could not be moved aside is read as it is:
    // rewriting part of it would lose the rest.
    if (contents.size() > kLargestSoundFile)
        return contents;
    SoundLines sound = keepSoundLines(contents);
    if (sound.damagedLines == 0)
        return contents;
    keysOnDamagedLines_ = sound.damagedKeys;

    // The file is replaced only once a copy of it as it was is kept.
    QString error;
    const bool rewritten =
        keepDamagedLinesAside(contents, &error) && writeWholeFile(file_, sound.text, &error);

    const QString keys = sound.damagedKeys.isEmpty()
                             ? QString()
                             : QStringLiteral(" (naming %1)").arg(sound.damagedKeys.join(u", "));
    if (rewritten) {
        qWarning("kesto-orvelle: the settings file %s has %d damaged line(s)%s; only those are "
                 "left out, every other line is kept; the file as it was is kept as %s",
                 qUtf8Printable(file_), sound.damagedLines, qUtf8Printable(keys),
                 qUtf8Printable(damagedFileKeptAs_));
    } else {
        const QString copy =
            damagedFileKeptAs_.isEmpty()
                ? QString()
                : QStringLiteral("; a copy of it is kept as %1").arg(damagedFileKeptAs_);
        qWarning("kesto-orvelle: the settings file %s has %d damaged line(s)%s; the file could not "
                 "be rewritten without them (%s), so it is left as it was%s; every other value is "
                 "used for this run",
                 qUtf8Printable(file_), sound.damagedLines, qUtf8Printable(keys),
                 qUtf8Printable(error), qUtf8Printable(copy));
    }
    return std::move(sound.text);
}

bool SettingsStore::keepDamagedLinesAside(const QByteArray& contents, QString* error)
{
    if (damagedLinesKeptAside_)
        return true;
    const QString aside = freeDamagedName(file_);
    if (!writeWholeFile(aside, contents, error))
        return false;
    damagedLinesKeptAside_ = true;
    damagedFileKeptAs_ = aside;
    return true;
}

QString SettingsStore::get(const QString& key) const
{
    if (const auto saved = pending_.find(key); saved != pending_.end())
        return saved->second.value_or(QString());
    if (settings_) {
        // Anything may be stored under the key: only text counts.
        const QVariant value = settings_->value(key);
        return value.canConvert<QString>() ? value.toString() : QString();
    }
    const auto read = values_.find(key);
    return read != values_.end() ? read->second : QString();
}

void SettingsStore::save(const QString& key, const QString& text)
{
    pending_[key] = text;
}

void SettingsStore::remove(const QString& key)
{
    pending_[key] = std::nullopt;
}

bool SettingsStore::sync()
{
    if (pending_.empty())
        return true;
    if (settings_)
        return syncRegistry();
    if (refused_)
        return false; // said when the path was refused
    return syncFile();
}

bool SettingsStore::syncFile()
{
    // A fresh account has no settings folder yet.
    const QString folder = QFileInfo(file_).absolutePath();
    if (!QDir().mkpath(folder)) {
        reportFailure(QStringLiteral("its folder %1 cannot be made").arg(folder));
        return false;
    }
    // The toolkit takes the lock without a time limit; a folder or a stuck
    // program's lock there would hang the program. It is held until the
    // file is in place, as the toolkit holds it while it writes.
    const QString lockName = file_ + QStringLiteral(".lock");
    QLockFile lock(lockName);
    if (!lock.tryLock(lockFailed_ ? 0 : kLockWaitMs)) {
        lockFailed_ = true;
        reportFailure(lockFailureText(lockName, lock.error()) + keptAsItWas());
        return false;
    }

    // Another program may have saved since this one read the file: what it
    // saved is kept beside what this one saves.
    QString error;
    QByteArray current;
    if (QFileInfo(file_).isFile()) {
        auto contents = readWholeFile(file_, &error);
        if (!contents) {
            reportFailure(QStringLiteral("it could not be read again (%1)").arg(error) +
                          keptAsItWas());
            return false;
        }
        current = std::move(*contents);
    }
    const SoundLines sound = keepSoundLines(current);
    if (sound.damagedLines > 0 && !keepDamagedLinesAside(current, &error)) {
        reportFailure(QStringLiteral("a copy of it with its damaged lines could not be kept (%1)")
                          .arg(error) +
                      keptAsItWas());
        return false;
    }
    const auto changed = changeSection(sound.text, kSection, pending_, &error);
    if (!changed) {
        reportFailure(error + keptAsItWas());
        return false;
    }
    if (!writeWholeFile(file_, changed->text, &error)) {
        reportFailure(QStringLiteral("access was refused or the disk is full (%1)").arg(error) +
                      keptAsItWas());
        return false;
    }
    values_ = changed->section;
    pending_.clear();
    return true;
}

bool SettingsStore::syncRegistry()
{
    for (const auto& [key, text] : pending_) {
        if (text)
            settings_->setValue(key, *text);
        else
            settings_->remove(key);
    }
    pending_.clear();
    settings_->sync();
    // Reading is not saving: only a refused write is a failure here.
    if (settings_->status() != QSettings::AccessError)
        return true;
    reportFailure(QStringLiteral("access was refused or the disk is full"));
    return false;
}

QString SettingsStore::keptAsItWas() const
{
    return QFileInfo::exists(file_) ? QStringLiteral("; the file is kept as it was") : QString();
}

void SettingsStore::reportFailure(const QString& why)
{
    if (reportedFailure_)
        return;
    reportedFailure_ = true;
    qWarning("kesto-orvelle: the settings could not be saved to %s: %s", qUtf8Printable(fileName()),
             qUtf8Printable(why));
}

QString SettingsStore::fileName() const
{
    return settings_ ? settings_->fileName() : file_;
}

std::optional<SettingsStore::Opening> SettingsStore::takeOpening()
{
    return std::exchange(opening_, std::nullopt);
}

} // namespace settings
