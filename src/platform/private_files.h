#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kesto {

// Files that only this user can have made, in folders that only this user
// can enter. What a second start and the running program tell each other
// goes through these, so nobody else can read it, write it, or put
// something else in its place; and nothing found there (a symlink, a FIFO,
// a folder, a file far too large) can make the program follow, wait or
// read without end.

// The folder where this user's instances on this machine meet, made when
// missing: in the user's runtime folder where that is private to the user,
// else in the user's cache folder. Empty, with the reason in `problem`,
// where neither can be had.
QString userInstanceFolder(QString* problem);

// Makes `path` a folder that only this user can enter, or checks that it
// is one: a symlink, another user's folder, or a file is refused; a folder
// of the user's own that others could enter is closed to them.
bool makePrivateFolder(const QString& path, QString* problem);

// What is at `path`, without following a symlink.
enum class EntryKind
{
    Missing,
    OwnRegularFile,
    SomethingElse
};
EntryKind entryAt(const QString& path);

// The contents of a regular file of this user's, at most `limit` bytes. A
// symlink is not followed, a FIFO not waited on, a larger file not read:
// each is refused, with the reason in `problem`.
std::optional<QByteArray> readOwnFile(const QString& path, qint64 limit, QString* problem);

// Makes `path` a file of this user's holding `data`: written whole under a
// fresh temporary name beside it, then renamed into place, so a reader
// never sees half of it and nothing at `path` is followed or written
// through.
bool writeOwnFile(const QString& path, const QByteArray& data, QString* problem);

// Removes whatever is at `path` without following it; a folder that is
// not empty is renamed aside instead. False when something is still there.
bool discardEntry(const QString& path);

} // namespace kesto
