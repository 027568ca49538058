#include "platform/autostart_linux.h"

#include "platform/desktop_entry_text.h"
#include "shared/desktop_identity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace kesto {
namespace {

// The desktop id that earlier versions named the entry by.
const QString kFormerDesktopEntryId = QStringLiteral("org.example.KestoOrvelle");

bool isPlainWordChar(QChar c)
{
    return c.isLetterOrNumber() || QStringLiteral("/._+-,:=@_").contains(c);
}

// A path as a desktop entry's Exec needs it: quoted where it holds
// anything but plain characters, with the quoting's own characters
// escaped, then escaped once more as the value of a string key.
QString execArgument(const QString& path)
{
    QString quoted;
    bool plain = true;
    for (const QChar c : path) {
        if (!isPlainWordChar(c))
            plain = false;
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    if (plain)
        return quoted;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A value as a desktop entry's string key holds it.
QString stringValue(const QString& text)
{
    QString value;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            value += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            value += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            value += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            value += QStringLiteral("\\r");
        else if (c == QLatin1Char(' ') && value.isEmpty())
            value += QStringLiteral("\\s");
        else
            value += c;
    }
    return value;
}

QString unescapedString(const QString& value)
{
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const QChar next = value[++i];
        text += next == QLatin1Char('s')   ? QChar(QLatin1Char(' '))
                : next == QLatin1Char('n') ? QChar(QLatin1Char('\n'))
                : next == QLatin1Char('t') ? QChar(QLatin1Char('\t'))
                : next == QLatin1Char('r') ? QChar(QLatin1Char('\r'))
                                           : next;
    }
    return text;
}

// An entry's text, where it is one to read: a regular file of a size an
// entry can have (a FIFO there would wait for a writer for ever).
std::optional<QString> readEntry(const QString& file)
{
    constexpr qint64 largestEntry = 64 * 1024;
    const QFileInfo info(file);
    if (!info.isFile() || info.size() > largestEntry)
        return std::nullopt;
    QFile entry(file);
    if (!entry.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(entry.read(largestEntry));
}

std::optional<QString> removeEntry(const QString& file)
{
    QFile entry(file);
    if (!QFileInfo::exists(file) || entry.remove())
        return std::nullopt;
    if (QFileInfo(file).isDir())
        return QStringLiteral("cannot remove %1: it is a folder").arg(file);
    return QStringLiteral("cannot remove %1: %2").arg(file, entry.errorString());
}

// What the desktop does with TryExec: a name without a folder is looked
// for on the PATH, and the entry counts only where that finds a program.
bool programIsThere(const QString& tryExec)
{
    if (QFileInfo(tryExec).isAbsolute()) {
        const QFileInfo program(tryExec);
        return program.isFile() && program.isExecutable();
    }
    return !QStandardPaths::findExecutable(tryExec).isEmpty();
}

} // namespace

DesktopEntryAutostart::DesktopEntryAutostart(const QString& folder, const QString& programPath)
    : folder_(folder),
      file_(folder + QLatin1Char('/') + kDesktopEntryId + QStringLiteral(".desktop")),
      formerFile_(folder + QLatin1Char('/') + kFormerDesktopEntryId + QStringLiteral(".desktop")),
      programPath_(programPath)
{}

QString DesktopEntryAutostart::startedProgram(const QString& programPath)
{
    const QString onPath = QStandardPaths::findExecutable(kCommandName);
    const QString self = QFileInfo(programPath).canonicalFilePath();
    const bool pathFindsSelf =
        !onPath.isEmpty() && !self.isEmpty() && QFileInfo(onPath).canonicalFilePath() == self;
    return pathFindsSelf ? kCommandName : programPath;
}

QString DesktopEntryAutostart::execLine(const QString& programPath)
{
    return execArgument(startedProgram(programPath)) + QStringLiteral(" --hidden");
}

// The desktop skips an entry marked hidden or switched off (the way other
// settings tools switch an entry off without removing it), and one whose
// program is gone.
bool DesktopEntryAutostart::enabled() const
{
    carryOverFormerEntry();
    // Where it could not be carried over, the desktop still runs the
    // entry under the former name.
    const bool former = !QFileInfo::exists(file_) && QFileInfo::exists(formerFile_);
    const auto text = readEntry(former ? formerFile_ : file_);
    if (!text)
        return false;
    bool inMainGroup = false;
    bool hasExec = false;
    for (const QString& entryLine : text->split(QLatin1Char('\n'))) {
        const QString line = entryLine.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
        const QString value = line.section(QLatin1Char('='), 1).trimmed();
        if ((key == QStringLiteral("Hidden") && value == QStringLiteral("true")) ||
            (key == QStringLiteral("X-GNOME-Autostart-enabled") &&
             value == QStringLiteral("false")))
            return false;
        if (key == QStringLiteral("TryExec") && !programIsThere(unescapedString(value)))
            return false;
        if (key == QStringLiteral("Exec") && !value.isEmpty())
            hasExec = true;
    }
    return hasExec;
}

std::optional<QString> DesktopEntryAutostart::setEnabled(bool on)
{
    if (!on) {
        if (auto failed = removeEntry(formerFile_))
            return failed;
        return removeEntry(file_);
    }
    if (!QDir().mkpath(folder_))
        return QStringLiteral("cannot make the folder %1").arg(folder_);
    // Built on the entry as it stands (or as an earlier version wrote it
    // under the former name), so that what the user added to it (a delay,
    // a comment, a desktop it is only for) stays; only the keys that start
    // this program and switch the entry on are the program's.
    const bool former = !QFileInfo::exists(file_) && QFileInfo::exists(formerFile_);
    DesktopEntryText entry(readEntry(former ? formerFile_ : file_).value_or(QString()));
    setProgramKeys(entry);
    entry.remove(QStringLiteral("Hidden"));
    entry.set(QStringLiteral("X-GNOME-Autostart-enabled"), QStringLiteral("true"));
    if (auto failed = write(entry))
        return failed;
    if (auto failed = removeEntry(formerFile_))
        return failed;
    if (!enabled())
        return QStringLiteral("%1 was written but does not read back").arg(file_);
    return std::nullopt;
}

void DesktopEntryAutostart::setProgramKeys(DesktopEntryText& entry) const
{
    entry.set(QStringLiteral("Type"), QStringLiteral("Application"));
    entry.set(QStringLiteral("Name"), QStringLiteral("Kesto Orvelle"));
    entry.set(QStringLiteral("Comment"),
              QStringLiteral("Show available memory in the tray and free physical memory"));
    // TryExec has the desktop pass the entry by once the program is gone:
    // the entry lives in the user's home, which removing the program
    // cannot reach.
    entry.set(QStringLiteral("TryExec"), stringValue(startedProgram(programPath_)));
    entry.set(QStringLiteral("Exec"), execLine(programPath_));
    entry.set(QStringLiteral("Icon"), kDesktopEntryId);
    entry.set(QStringLiteral("Terminal"), QStringLiteral("false"));
}

std::optional<QString> DesktopEntryAutostart::write(const DesktopEntryText& entry) const
{
    QSaveFile file(file_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return QStringLiteral("cannot write %1: %2").arg(file_, file.errorString());
    file.write(entry.text().toUtf8());
    if (!file.commit())
        return QStringLiteral("cannot write %1: %2").arg(file_, file.errorString());
    return std::nullopt;
}

// An entry that an earlier version wrote under the former desktop id moves
// to the current one, switched on or off as it was, with this program's
// keys (its icon is named by the current id); where both are there, the
// current one holds and the former goes, so the desktop never starts the
// program twice.
void DesktopEntryAutostart::carryOverFormerEntry() const
{
    if (!QFileInfo::exists(formerFile_))
        return;
    if (!QFileInfo::exists(file_)) {
        const auto former = readEntry(formerFile_);
        if (!former)
            return;
        DesktopEntryText entry(*former);
        setProgramKeys(entry);
        if (write(entry))
            return;
    }
    removeEntry(formerFile_);
}

std::unique_ptr<Autostart> makeSessionAutostart(const QString& programPath)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return std::make_unique<DesktopEntryAutostart>(config + QStringLiteral("/autostart"),
                                                   programPath);
}

} // namespace kesto
