#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

namespace settings {

// A settings file line by line, as the toolkit's INI reader would read it.
// A sound line reads the same on its own: an empty line, a comment (";"), a
// section header ("[Orvelle]") or "key=value" whose quotes close and whose
// last character is not a joining backslash, in printable text. Any other
// line is damaged: left as it is, the reader would join it with the lines
// after it (an open quote, a trailing backslash) or drop the section after
// it (a header with text before it), so it would cost keys whose own lines
// are sound.
struct SoundLines
{
    // The file with each damaged line left out, and each header that had
    // text before it kept without that text.
    QByteArray text;
    int damagedLines = 0;
    // The keys named on damaged lines, in file order.
    QStringList damagedKeys;
};

SoundLines keepSoundLines(QByteArrayView file);

} // namespace settings
