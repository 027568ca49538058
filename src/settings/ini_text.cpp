#include "settings/ini_text.h"

#include "settings/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>

namespace settings {
namespace {

SectionTexts textsOf(QSettings& ini, const QString& section)
{
    SectionTexts texts;
    ini.beginGroup(section);
    for (const QString& key : ini.childKeys())
        // A damaged file may hold anything under the key: only text counts.
        if (const QVariant value = ini.value(key); value.canConvert<QString>())
            texts.emplace(key, value.toString());
    ini.endGroup();
    return texts;
}

// Where working copies go: the user's runtime folder where there is one (in
// memory, so the toolkit's own save syncs nothing to a disk), else the
// system's temporary files.
QString workingPlace()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return runtime;
    return QDir::tempPath();
}

// A private folder of the program's own in that place, removed with
// everything in it when done. Each copy in it has a name never used before,
// so the toolkit's cache of files it has read never answers for it.
class WorkingFolder
{
public:
    WorkingFolder()
        : place_(workingPlace()), folder_(place_ + QStringLiteral("/kesto-orvelle-XXXXXX"))
    {}

    // The copy of `text` as a file; empty, with why in `error`, when it
    // could not be written. A copy lives only as long as the folder: it is
    // never synced to disk.
    QString copy(const QString& name, QByteArrayView text, QString* error)
    {
        const QString file = folder_.filePath(name);
        QFile out(file);
        if (!folder_.isValid()) {
            *error = folder_.errorString();
        } else if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered) ||
                   out.write(text.data(), text.size()) != text.size()) {
            *error = out.errorString();
        } else {
            return file;
        }
        *error = QStringLiteral("no working copy can be made in %1: %2").arg(place_, *error);
        return {};
    }

    QString place() const { return place_; }

private:
    QString place_;
    QTemporaryDir folder_;
};

} // namespace

std::optional<SectionTexts> readSection(QByteArrayView text, const QString& section, QString* error)
{
    WorkingFolder work;
    const QString copy = work.copy(QStringLiteral("read.conf"), text, error);
    if (copy.isEmpty())
        return std::nullopt;
    return readSectionOfFile(copy, section);
}

SectionTexts readSectionOfFile(const QString& file, const QString& section)
{
    QSettings ini(file, QSettings::IniFormat);
    return textsOf(ini, section);
}

std::optional<ChangedText> changeSection(QByteArrayView text, const QString& section,
                                         const SectionChanges& changes, QString* error)
{
    WorkingFolder work;
    const QString copy = work.copy(QStringLiteral("changed.conf"), text, error);
    if (copy.isEmpty())
        return std::nullopt;

    std::map<QString, QVariant> wanted;
    {
        QSettings ini(copy, QSettings::IniFormat);
        ini.beginGroup(section);
        for (const auto& [key, value] : changes) {
            if (value)
                ini.setValue(key, *value);
            else
                ini.remove(key);
        }
        ini.endGroup();
        ini.sync();
        if (ini.status() != QSettings::NoError) {
            *error = QStringLiteral("its working copy could not be written");
            return std::nullopt;
        }
        for (const QString& key : ini.allKeys())
            wanted.emplace(key, ini.value(key));
    }

    // The toolkit's write reports success even when the disk took none of
    // it: only a text that reads back as every value it was to hold is
    // whole.
    auto written = readWholeFile(copy, error);
    if (!written)
        return std::nullopt;
    const QString check = work.copy(QStringLiteral("check.conf"), *written, error);
    if (check.isEmpty())
        return std::nullopt;
    QSettings reread(check, QSettings::IniFormat);
    const QStringList keys = reread.allKeys();
    const bool whole = static_cast<std::size_t>(keys.size()) == wanted.size() &&
                       std::all_of(keys.begin(), keys.end(), [&](const QString& key) {
                           const auto found = wanted.find(key);
                           return found != wanted.end() && found->second == reread.value(key);
                       });
    if (!whole) {
        *error =
            QStringLiteral("its working copy in %1 could not be written whole").arg(work.place());
        return std::nullopt;
    }
    return ChangedText{std::move(*written), textsOf(reread, section)};
}

} // namespace settings
