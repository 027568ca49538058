#include "settings/settings_file_lines.h"

namespace settings {
namespace {

constexpr QByteArrayView kUtf8Bom("\xEF\xBB\xBF");

bool isControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
}

// Where the reader ends the line and where its key ends, scanning as the
// reader does: a backslash takes the next character with it, quotes hide
// "=" and ";", and a ";" outside quotes starts a comment.
struct Shape
{
    bool closed = true;
    qsizetype equals = -1;
};

Shape shapeOf(QByteArrayView line)
{
    Shape shape;
    bool inQuotes = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (isControl(c))
            return {false, shape.equals};
        if (c == '\\') {
            if (++i == line.size() || isControl(line[i]))
                return {false, shape.equals};
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == '=' && !inQuotes && shape.equals < 0) {
            shape.equals = i;
        } else if (c == ';' && !inQuotes) {
            return shape;
        }
    }
    shape.closed = !inQuotes;
    return shape;
}

// Printable ASCII without quotes or brackets (the toolkit writes those
// escaped), and not what the reader would take for a comment.
bool isSoundKey(QByteArrayView key)
{
    if (key.isEmpty() || key.front() == ';')
        return false;
    for (const char c : key)
        if (c < ' ' || c > '~' || c == '"' || c == '[' || c == ']')
            return false;
    return true;
}

bool isSoundHeader(QByteArrayView line)
{
    if (line.size() < 2 || line.front() != '[' || line.back() != ']')
        return false;
    for (const char c : line.sliced(1, line.size() - 2))
        if (c < ' ' || c > '~' || c == '[' || c == ']' || c == '"' || c == '\\' || c == ';')
            return false;
    return true;
}

bool isSound(QByteArrayView line)
{
    if (line.isEmpty() || line.front() == ';')
        return true;
    if (line.front() == '[') {
        // The reader ignores what follows the header's "]"; only a comment
        // may stand there.
        const qsizetype close = line.indexOf(']');
        const QByteArrayView rest = close < 0 ? QByteArrayView() : line.sliced(close + 1).trimmed();
        return isSoundHeader(line.first(close + 1)) && (rest.isEmpty() || rest.front() == ';');
    }
    const Shape shape = shapeOf(line);
    return shape.closed && shape.equals > 0 && isSoundKey(line.first(shape.equals).trimmed());
}

// "[Orvelle]" at the end of a line with other text before it.
QByteArrayView headerAtEnd(QByteArrayView line)
{
    const qsizetype open = line.lastIndexOf('[');
    if (open < 0 || !isSoundHeader(line.sliced(open)))
        return {};
    return line.sliced(open);
}

// The key a damaged line was meant for, when its text names one.
QString keyNamedBy(QByteArrayView line)
{
    const qsizetype equals = line.indexOf('=');
    const QByteArrayView key = equals < 0 ? QByteArrayView() : line.first(equals).trimmed();
    return isSoundKey(key) ? QString::fromLatin1(key) : QString();
}

} // namespace

SoundLines keepSoundLines(QByteArrayView file)
{
    if (file.startsWith(kUtf8Bom))
        file = file.sliced(kUtf8Bom.size());

    SoundLines kept;
    qsizetype start = 0;
    while (start < file.size()) {
        qsizetype end = start;
        while (end < file.size() && file[end] != '\n' && file[end] != '\r')
            ++end;
        const QByteArrayView line = file.sliced(start, end - start).trimmed();
        start = file.sliced(end).startsWith("\r\n") ? end + 2 : end + 1;

        if (isSound(line)) {
            kept.text += line;
            kept.text += '\n';
            continue;
        }
        ++kept.damagedLines;
        if (const QByteArrayView header = headerAtEnd(line); !header.isEmpty()) {
            kept.text += header;
            kept.text += '\n';
        } else if (const QString key = keyNamedBy(line); !key.isEmpty()) {
            kept.damagedKeys.append(key);
        }
    }
    return kept;
}

} // namespace settings
