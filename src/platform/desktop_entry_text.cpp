/*
 * Keeps a desktop entry as a list of lines and edits only the main group's keys in place. Each
 * edit first finds the main group's line range, creating the group if needed, then rewrites,
 * removes or inserts lines within that range; text() joins the lines back with a trailing newline.
 */
#include "platform/desktop_entry_text.h"

namespace kesto {
namespace {

const QString kMainGroup = QStringLiteral("[Desktop Entry]");

// The key a line sets, or nothing for a comment, a blank line or a header.
QString keyOf(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) ||
        trimmed.startsWith(QLatin1Char('[')) || !trimmed.contains(QLatin1Char('=')))
        return {};
    return trimmed.section(QLatin1Char('='), 0, 0).trimmed();
}

} // namespace

// A CR at a line's end is dropped, so a CRLF text is written back with LF only; the empty piece
// after a final newline is dropped so text() does not double it.
DesktopEntryText::DesktopEntryText(const QString& text) : lines_(text.split(QLatin1Char('\n')))
{
    for (QString& line : lines_)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    if (!lines_.isEmpty() && lines_.constLast().isEmpty())
        lines_.removeLast();
}

DesktopEntryText::Range DesktopEntryText::mainGroup()
{
    qsizetype header = 0;
    while (header < lines_.size() && lines_[header].trimmed() != kMainGroup)
        ++header;
    if (header == lines_.size()) {
        lines_.prepend(kMainGroup);
        header = 0;
    }
    Range range{header + 1, header + 1};
    while (range.end < lines_.size() && !lines_[range.end].trimmed().startsWith(QLatin1Char('[')))
        ++range.end;
    return range;
}

void DesktopEntryText::set(const QString& key, const QString& value)
{
    const QString line = key + QLatin1Char('=') + value;
    Range group = mainGroup();
    bool written = false;
    // i moves on only when a line stays; a removed duplicate shifts the next line into i and
    // shortens the range instead.
    for (qsizetype i = group.begin; i < group.end;) {
        if (keyOf(lines_[i]) != key) {
            ++i;
        } else if (!written) {
            lines_[i++] = line;
            written = true;
        } else {
            lines_.removeAt(i);
            --group.end;
        }
    }
    if (written)
        return;
    // After the group's last line, before the blank lines that part it
    // from the next group.
    qsizetype at = group.end;
    // Example: a group of "Name=a", a blank line, then "[Other]" ends at the blank, so the new key
    // goes right after "Name=a".
    while (at > group.begin && lines_[at - 1].trimmed().isEmpty())
        --at;
    lines_.insert(at, line);
}

void DesktopEntryText::remove(const QString& key)
{
    Range group = mainGroup();
    for (qsizetype i = group.begin; i < group.end;) {
        if (keyOf(lines_[i]) == key) {
            lines_.removeAt(i);
            --group.end;
        } else {
            ++i;
        }
    }
}

QString DesktopEntryText::text() const
{
    return lines_.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace kesto
