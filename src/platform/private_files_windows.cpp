/*
 * Provides the same private-file functions on Windows through QFileInfo, QFile and QDir. It relies
 * on the user's temporary folder for privacy rather than checking owners or permissions. Symlinks,
 * shortcuts and junctions are refused or set apart, either through isPlainFile or by explicit
 * checks. Writes go to a fresh temporary file that is then renamed over the target.
 */
#include "platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace kesto {
namespace {

// Links and junctions are never followed to something else.
bool isPlainFile(const QFileInfo& info)
{
    // An entry counts only when it exists, is a file, and is none of the three kinds of link.
    return info.exists() && info.isFile() && !info.isSymLink() && !info.isShortcut() &&
           !info.isJunction();
}

} // namespace

// The user's own temporary folder, which the system keeps closed to other
// users.
QString userInstanceFolder(QString* problem)
{
    const QString temporary = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (temporary.isEmpty()) {
        *problem = QStringLiteral("the user has no temporary folder");
        return {};
    }
    const QString folder = temporary + QStringLiteral("/kesto-orvelle");
    return makePrivateFolder(folder, problem) ? folder : QString();
}

bool makePrivateFolder(const QString& path, QString* problem)
{
    const QFileInfo info(path);
    // A symlink or junction is refused even when it points at a folder, because isDir would follow
    // it.
    if (info.isSymLink() || info.isJunction() || (info.exists() && !info.isDir())) {
        *problem = path + QStringLiteral(" is not a folder");
        return false;
    }
    // mkpath also creates any missing parent folders.
    if (!info.exists() && !QDir().mkpath(path)) {
        *problem = path + QStringLiteral(" cannot be made");
        return false;
    }
    return true;
}

EntryKind entryAt(const QString& path)
{
    const QFileInfo info(path);
    // isSymLink is consulted because exists() is false for a dangling link, and such a link must
    // count as SomethingElse, not Missing.
    if (!info.exists() && !info.isSymLink())
        return EntryKind::Missing;
    return isPlainFile(info) ? EntryKind::OwnRegularFile : EntryKind::SomethingElse;
}

std::optional<QByteArray> readOwnFile(const QString& path, qint64 limit, QString* problem)
{
    const QFileInfo info(path);
    if (!isPlainFile(info)) {
        *problem = path + QStringLiteral(" is not a regular file");
        return std::nullopt;
    }
    // Refuses a large file from its reported size before opening it at all.
    if (info.size() > limit) {
        *problem =
            path +
            QStringLiteral(" holds %1 bytes, more than the %2 it may").arg(info.size()).arg(limit);
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = path + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    // Reading limit + 1 bytes catches a file that grew after the size check: with a limit of 100,
    // reading 101 bytes refuses it.
    QByteArray contents = file.read(limit + 1);
    if (contents.size() > limit) {
        *problem = path + QStringLiteral(" holds more than the %1 bytes it may").arg(limit);
        return std::nullopt;
    }
    return contents;
}

bool writeOwnFile(const QString& path, const QByteArray& data, QString* problem)
{
    const QString temporary = path + QStringLiteral(".part-") +
                              QString::number(QRandomGenerator::system()->generate64(), 16);
    QFile file(temporary);
    // NewOnly makes open fail if the temporary name already exists.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(data) != data.size() ||
        !file.flush()) {
        *problem = temporary + QStringLiteral(": ") + file.errorString();
        file.close();
        QFile::remove(temporary);
        return false;
    }
    file.close();
    // QFile::rename does not overwrite an existing file, so the target is removed first.
    QFile::remove(path);
    if (!QFile::rename(temporary, path)) {
        *problem = path + QStringLiteral(" cannot be written");
        QFile::remove(temporary);
        return false;
    }
    return true;
}

bool discardEntry(const QString& path)
{
    const QFileInfo info(path);
    // Uses the same dangling-link rule as entryAt: nothing there counts as success.
    if (!info.exists() && !info.isSymLink())
        return true;
    // rmdir removes only an empty folder; a folder that is not empty is renamed aside under a
    // random ".damaged-" name.
    if (info.isDir() && !info.isSymLink() && !info.isJunction())
        return QDir().rmdir(path) ||
               QFile::rename(path, path + QStringLiteral(".damaged-") +
                                       QString::number(QRandomGenerator::system()->generate(), 16));
    // Removes the file or link itself, not what a link points to.
    return QFile::remove(path);
}

} // namespace kesto
