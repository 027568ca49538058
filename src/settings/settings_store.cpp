#include "settings/settings_store.h"

#include "platform/user_settings.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace settings {
namespace {

const QString kOrganisation = QStringLiteral("Kesto Soft");

// Where the user's settings file would be, without opening it (opening
// reads it whole). Where settings are not kept in a file (the Windows
// registry) no file is found there and nothing is checked.
QString expectedUserFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') + kOrganisation + QStringLiteral(".conf");
}

// The first free name beside `file`: "NAME.damaged", "NAME.damaged-2", ...
QString freeDamagedName(const QString& file)
{
    const QString base = file + QStringLiteral(".damaged");
    QString name = base;
    for (int number = 2; QFileInfo::exists(name); ++number)
        name = base + QLatin1Char('-') + QString::number(number);
    return name;
}

const char* statusText(QSettings::Status status)
{
    return status == QSettings::FormatError ? "the file cannot be read as settings"
                                            : "access was refused or the disk is full";
}

} // namespace

SettingsStore::SettingsStore()
{
    setAsideIfDamaged(expectedUserFile());
    settings_ = kesto::openUserSettings();
}

SettingsStore::SettingsStore(const QString& iniFile)
{
    setAsideIfDamaged(iniFile);
    settings_ = std::make_unique<QSettings>(iniFile, QSettings::IniFormat);
    settings_->beginGroup(QStringLiteral("Orvelle"));
}

SettingsStore::~SettingsStore() = default;

void SettingsStore::setAsideIfDamaged(const QString& file)
{
    const QFileInfo info(file);
    if (!info.isFile() || info.size() <= kLargestSoundFile)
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

QString SettingsStore::get(const QString& key) const
{
    // A damaged file may hold anything under the key: only text counts.
    const QVariant value = settings_->value(key);
    return value.canConvert<QString>() ? value.toString() : QString();
}

void SettingsStore::save(const QString& key, const QString& text)
{
    settings_->setValue(key, text);
}

void SettingsStore::remove(const QString& key)
{
    settings_->remove(key);
}

bool SettingsStore::sync()
{
    settings_->sync();
    // The status keeps the first error: say it once.
    const auto status = settings_->status();
    if (status == QSettings::NoError)
        return true;
    if (reportedFailure_)
        return false;
    reportedFailure_ = true;
    qWarning("kesto-orvelle: the settings could not be saved to %s: %s",
             qUtf8Printable(settings_->fileName()), statusText(status));
    return false;
}

QString SettingsStore::fileName() const
{
    return settings_->fileName();
}

} // namespace settings
