#pragma once

#include <QString>
#include <QStringList>

namespace kesto {

// A desktop entry's text, changed so that what a person added to it
// stays: keys of its main group ([Desktop Entry]) are set or removed where
// they stand, and every other line, key and group is kept as it was.
class DesktopEntryText
{
public:
    explicit DesktopEntryText(const QString& text = {});

    // The first line of `key` in the main group takes the value and later
    // ones go; a key that is not there is added at the group's end (a text
    // without a main group gets one, at its top).
    void set(const QString& key, const QString& value);
    void remove(const QString& key);

    QString text() const;

private:
    // The main group's lines: from its header (exclusive) to the next
    // group's header or the end.
    struct Range
    {
        qsizetype begin = 0;
        qsizetype end = 0;
    };
    Range mainGroup();

    QStringList lines_;
};

} // namespace kesto
