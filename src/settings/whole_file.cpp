#include "settings/whole_file.h"

#include <QFile>
#include <QSaveFile>

namespace settings {

std::optional<QByteArray> readWholeFile(const QString& name, QString* error)
{
    QFile in(name);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return std::nullopt;
    }
    QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        *error = in.errorString();
        return std::nullopt;
    }
    return bytes;
}

bool writeWholeFile(const QString& name, QByteArrayView bytes, QString* error)
{
    // Unbuffered: a buffered save file learns that the disk is full only
    // when it flushes on commit, and the toolkit then renames the short
    // file into place all the same. Written at once, a failed write is
    // seen here and commit() leaves the old file alone.
    QSaveFile out(name);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *error = out.errorString();
        return false;
    }
    if (out.write(bytes.data(), bytes.size()) != bytes.size()) {
        *error = out.errorString();
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

} // namespace settings
