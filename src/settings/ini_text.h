#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <map>
#include <optional>

namespace settings {

// A settings file's text read and changed exactly as the toolkit's INI
// format reads and writes it, in a private working copy: the toolkit reads
// and writes only files, and its own writes cannot be trusted with the
// user's only copy (on a full disk it puts a short file in place and
// reports success).

// Each key of one section with its text; a value that is not text is left
// out.
using SectionTexts = std::map<QString, QString>;
// The changes to one section: a key's new text, or none to remove the key.
using SectionChanges = std::map<QString, std::optional<QString>>;

// The texts of `section` in `text`. Empty, with why in `error`, when no
// working copy could be made.
std::optional<SectionTexts> readSection(QByteArrayView text, const QString& section,
                                        QString* error);

// The texts of `section` in the file itself, for when no working copy can
// be made.
SectionTexts readSectionOfFile(const QString& file, const QString& section);

struct ChangedText
{
    // The whole file's text after the changes, every other section kept.
    QByteArray text;
    SectionTexts section;
};

// `text` with `changes` made to `section`, checked to read back whole.
// Empty, with why in `error`, when it could not be made.
std::optional<ChangedText> changeSection(QByteArrayView text, const QString& section,
                                         const SectionChanges& changes, QString* error);

} // namespace settings
