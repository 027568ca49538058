#include "settings/settings_store.h"

#include "platform/user_settings.h"
#include "settings/settings_file_lines.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSettings>

#include <utility>

namespace settings {
namespace {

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
    const QString file = kesto::userSettingsFile();
    if (file.isEmpty() || prepareFile(file))
        settings_ = kesto::openUserSettings();
    noteOpening();
}

SettingsStore::SettingsStore(const QString& iniFile)
{
    if (prepareFile(iniFile)) {
        settings_ = std::make_unique<QSettings>(iniFile, QSettings::IniFormat);
        settings_->beginGroup(QStringLiteral("Orvelle"));
    }
    noteOpening();
}

SettingsStore::~SettingsStore()
{
    if (!pending_.empty())
        sync();
}

bool SettingsStore::prepareFile(const QString& file)
{
    inFile_ = true;
    if (refuseIfNotARegularFile(file))
        return false;
    setAsideIfTooLarge(file);
    leaveOutDamagedLines(file);
    return true;
}

void SettingsStore::noteOpening()
{
    opening_.emplace();
    opening_->keysOnDamagedLines = keysOnDamagedLines_;
    if (!settings_)
        return;
    for (const QString& key : settings_->childKeys())
        if (const QString text = get(key); !text.isEmpty())
            opening_->texts.emplace(key, text);
}

bool SettingsStore::refuseIfNotARegularFile(const QString& file)
{
    const QFileInfo info(file);
    if (!info.exists() || info.isFile())
        return false;
    refusedFile_ = file;
    qWarning("kesto-orvelle: the settings path %s is not a regular file (a FIFO, a folder or a "
             "device); it is left alone: the program starts with default settings and saves "
             "none during this run",
             qUtf8Printable(file));
    return true;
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

void SettingsStore::leaveOutDamagedLines(const QString& file)
{
    // A file too large that could not be moved aside is read as it is:
    // rewriting part of it would lose the rest.
    QFile in(file);
    if (in.size() > kLargestSoundFile || !in.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = in.readAll();
    in.close();
    const SoundLines sound = keepSoundLines(text);
    if (sound.damagedLines == 0)
        return;
    keysOnDamagedLines_ = sound.damagedKeys;

    const QString aside = freeDamagedName(file);
    if (QFile::copy(file, aside))
        damagedFileKeptAs_ = aside;
    QSaveFile out(file);
    const bool written = out.open(QIODevice::WriteOnly) &&
                         out.write(sound.text) == sound.text.size() && out.commit();

    const QString keys = sound.damagedKeys.isEmpty()
                             ? QString()
                             : QStringLiteral(" (naming %1)").arg(sound.damagedKeys.join(u", "));
    const QString kept = damagedFileKeptAs_.isEmpty()
                             ? QStringLiteral("no copy of it could be kept")
                             : QStringLiteral("the file as it was is kept as %1").arg(aside);
    qWarning("kesto-orvelle: the settings file %s has %d damaged line(s)%s; %s; %s",
             qUtf8Printable(file), sound.damagedLines, qUtf8Printable(keys),
             written ? "only those are left out, every other line is kept"
                     : "the file could not be rewritten without them",
             qUtf8Printable(kept));
}

QString SettingsStore::get(const QString& key) const
{
    if (const auto saved = pending_.find(key); saved != pending_.end())
        return saved->second.value_or(QString());
    if (!settings_)
        return {};
    // A damaged file may hold anything under the key: only text counts.
    const QVariant value = settings_->value(key);
    return value.canConvert<QString>() ? value.toString() : QString();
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
    if (!settings_)
        return false; // said when the path was refused
    if (!lockCanBeTaken())
        return false;
    for (const auto& [key, text] : pending_) {
        if (text)
            settings_->setValue(key, *text);
        else
            settings_->remove(key);
    }
    pending_.clear();
    settings_->sync();
    // Reading can only have failed on what the line check let through, and
    // reading is not saving: only a refused write is a failure here.
    if (settings_->status() != QSettings::AccessError)
        return true;
    reportFailure(QStringLiteral("access was refused or the disk is full"));
    return false;
}

// The toolkit takes the lock without a time limit; a folder or a stuck
// program's lock there would hang the program. Taking it here first bounds
// the wait: the toolkit then takes it again at once.
bool SettingsStore::lockCanBeTaken()
{
    if (!inFile_)
        return true;
    const QString lockName = settings_->fileName() + QStringLiteral(".lock");
    QLockFile lock(lockName);
    if (lock.tryLock(lockFailed_ ? 0 : kLockWaitMs)) {
        lock.unlock();
        return true;
    }
    lockFailed_ = true;
    reportFailure(lockFailureText(lockName, lock.error()));
    return false;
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
    return settings_ ? settings_->fileName() : refusedFile_;
}

std::optional<SettingsStore::Opening> SettingsStore::takeOpening()
{
    return std::exchange(opening_, std::nullopt);
}

} // namespace settings
