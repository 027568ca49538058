#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace settings {

// A file read or written whole, or not at all.

// The file's bytes; empty, with why in `error`, when it could not be opened
// or read to its end.
std::optional<QByteArray> readWholeFile(const QString& name, QString* error);

// Writes `bytes` beside the file and renames them into its place only once
// every byte is on disk, so the file as it was stays in place whenever the
// new one cannot be written whole (a full disk, a refused write). False,
// with why in `error`, when it was not replaced.
bool writeWholeFile(const QString& name, QByteArrayView bytes, QString* error);

} // namespace settings
