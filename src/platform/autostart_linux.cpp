#include "platform/autostart_linux.h"

#include "shared/desktop_identity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

namespace kesto {
namespace {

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
    QFile entry(file_);
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream lines(&entry);
    bool inMainGroup = false;
    bool hasExec = false;
    while (!lines.atEnd()) {
        const QString line = lines.readLine().trimmed();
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
        QFile entry(file_);
        if (!QFileInfo::exists(file_) || entry.remove())
            return std::nullopt;
        if (QFileInfo(file_).isDir())
            return QStringLiteral("cannot remove %1: it is a folder").arg(file_);
        return QStringLiteral("cannot remove %1: %2").arg(file_, entry.errorString());
    }
    if (!QDir().mkpath(folder_))
        return QStringLiteral("cannot make the folder %1").arg(folder_);
    QSaveFile entry(file_);
    if (!entry.open(QIODevice::WriteOnly | QIODevice::Text))
        return QStringLiteral("cannot write %1: %2").arg(file_, entry.errorString());
    // TryExec has the desktop pass the entry by once the program is gone:
    // the entry lives in the user's home, which removing the program
    // cannot reach.
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Kesto Orvelle\n"
                                        "Comment=Show available memory in the tray and free "
                                        "physical memory\n"
                                        "TryExec=%1\n"
                                        "Exec=%2\n"
                                        "Icon=%3\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(stringValue(startedProgram(programPath_)), execLine(programPath_),
                                  kDesktopEntryId);
    entry.write(text.toUtf8());
    if (!entry.commit())
        return QStringLiteral("cannot write %1: %2").arg(file_, entry.errorString());
    if (!enabled())
        return QStringLiteral("%1 was written but does not read back").arg(file_);
    return std::nullopt;
}

std::unique_ptr<Autostart> makeSessionAutostart(const QString& programPath)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return std::make_unique<DesktopEntryAutostart>(config + QStringLiteral("/autostart"),
                                                   programPath);
}

} // namespace kesto
