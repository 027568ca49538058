/*
 * Keeps the instance folder and its files private on Linux by checking each entry with lstat or
 * fstat against the effective user id. userInstanceFolder takes the XDG runtime folder when
 * privateRuntimeFolder accepts it. Otherwise it uses a per-host folder under the cache folder,
 * provided isSafeParent accepts the cache folder. makePrivateFolder then creates the final folder
 * or tightens it. Reads open with O_NOFOLLOW and O_NONBLOCK and cap the size. Writes go to an
 * O_EXCL temporary that is renamed over the target. discardEntry unlinks, removes the folder, or
 * renames it aside.
 */
#include "platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kesto {
namespace {

// Gives the strerror text, converted from the local 8-bit encoding, for the `problem` messages.
QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Gives the byte form of the path that the POSIX calls below expect.
QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// Closes a descriptor when it goes out of scope.
class Descriptor
{
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor over and leaves -1 behind, so the destructor skips close; writeOwnFile
    // uses this to check close's own result.
    int release() { return std::exchange(fd_, -1); }

private:
    // Any negative value means there is nothing to close.
    int fd_;
};

// A folder in which nobody but this user (and the system) can add, remove
// or rename entries: owned by the user or by root, writable by nobody else.
bool isSafeParent(const QString& path, QString* problem)
{
    struct stat info
    {};
    // lstat judges a symlink standing in for the folder as a link, which the S_ISDIR check then
    // refuses.
    if (::lstat(encoded(path).constData(), &info) != 0) {
        *problem = path + QStringLiteral(": ") + systemError(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        *problem = path + QStringLiteral(" is not a folder");
        return false;
    }
    // Root may own the folder as well as the user.
    if (info.st_uid != ::geteuid() && info.st_uid != 0) {
        *problem = path + QStringLiteral(" belongs to another user");
        return false;
    }
    // Only the write bits matter: others who can read or enter the folder still cannot add, remove
    // or rename entries in it.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        *problem = path + QStringLiteral(" can be written by other users");
        return false;
    }
    return true;
}

// The runtime folder as the XDG base directory rules have it: absolute, the
// user's own, entered by nobody else.
QString privateRuntimeFolder(QString* problem)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) {
        *problem = QStringLiteral("XDG_RUNTIME_DIR is not set");
        return {};
    }
    struct stat info
    {};
    // The 077 mask catches any group or other permission bit: mode 0700 passes, 0750 fails.
    if (!QDir::isAbsolutePath(runtime) || ::lstat(encoded(runtime).constData(), &info) != 0 ||
        !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        *problem = QStringLiteral("XDG_RUNTIME_DIR (%1) is not a folder of this user's that only "
                                  "this user can enter")
                       .arg(runtime);
        return {};
    }
    return runtime;
}

QString cacheFolder()
{
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // A relative or empty XDG_CACHE_HOME is ignored, and HOME/.cache is used instead.
    if (QDir::isAbsolutePath(cache))
        return cache;
    const QString home = qEnvironmentVariable("HOME");
    if (QDir::isAbsolutePath(home))
        return home + QStringLiteral("/.cache");
    return {};
}

} // namespace

bool makePrivateFolder(const QString& path, QString* problem)
{
    const QByteArray name = encoded(path);
    // mkdir only creates; EEXIST lets whatever is already there through to the checks below.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        *problem = path + QStringLiteral(": ") + systemError(errno);
        return false;
    }
    struct stat info
    {};
    // lstat after mkdir sees a symlink at the path as not a folder, instead of following it.
    if (::lstat(name.constData(), &info) != 0) {
        *problem = path + QStringLiteral(": ") + systemError(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        *problem = path + QStringLiteral(" is not a folder");
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        *problem = path + QStringLiteral(" belongs to another user");
        return false;
    }
    // Only the permission bits are compared: a folder at 0755 is changed to 0700, and one already
    // at 0700 is left alone. The lstat above has already ruled out a link at the path.
    if ((info.st_mode & 0777) != 0700 && ::chmod(name.constData(), 0700) != 0) {
        *problem = path + QStringLiteral(": ") + systemError(errno);
        return false;
    }
    return true;
}

QString userInstanceFolder(QString* problem)
{
    // Keeps the runtime folder's reason, so a final failure can report both reasons joined.
    QString runtimeProblem;
    const QString runtime = privateRuntimeFolder(&runtimeProblem);
    if (!runtime.isEmpty()) {
        const QString folder = runtime + QStringLiteral("/kesto-orvelle");
        if (makePrivateFolder(folder, problem))
            return folder;
        // When the runtime folder is usable but its subfolder is not, the subfolder's reason takes
        // the place of the runtime one.
        runtimeProblem = *problem;
    }

    // The cache folder may be shared by several machines: one folder each.
    const QString cache = cacheFolder();
    if (cache.isEmpty()) {
        *problem = runtimeProblem + QStringLiteral(", and neither XDG_CACHE_HOME nor HOME is set");
        return {};
    }
    QString cacheProblem;
    // A missing cache folder is first made private. A failure there is not reported directly:
    // isSafeParent then fails on the folder and gives the reason.
    if (!QFileInfo::exists(cache))
        makePrivateFolder(cache, &cacheProblem);
    if (!isSafeParent(cache, &cacheProblem)) {
        *problem = runtimeProblem + QStringLiteral(", and ") + cacheProblem;
        return {};
    }
    // Every character other than an ASCII letter, digit, '.' or '-' becomes '_', so "büro pc"
    // gives "b_ro_pc" and the host name can never add a '/'.
    QString host = QSysInfo::machineHostName();
    for (QChar& c : host)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.') &&
            c != QLatin1Char('-'))
            c = QLatin1Char('_');
    const QString folder = cache + QStringLiteral("/kesto-orvelle-") + host;
    if (!makePrivateFolder(folder, &cacheProblem)) {
        *problem = runtimeProblem + QStringLiteral(", and ") + cacheProblem;
        return {};
    }
    return folder;
}

EntryKind entryAt(const QString& path)
{
    struct stat info
    {};
    // Any lstat failure other than ENOENT, such as EACCES, gives SomethingElse, so an entry that
    // cannot be examined is never taken as missing.
    if (::lstat(encoded(path).constData(), &info) != 0)
        return errno == ENOENT ? EntryKind::Missing : EntryKind::SomethingElse;
    // lstat does not follow a symlink, so a link here is SomethingElse.
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() ? EntryKind::OwnRegularFile
                                                               : EntryKind::SomethingElse;
}

std::optional<QByteArray> readOwnFile(const QString& path, qint64 limit, QString* problem)
{
    // Non-blocking: opening a FIFO for reading must not wait for a writer.
    const Descriptor file(::open(encoded(path).constData(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    // O_NOFOLLOW makes open fail with ELOOP when the last path component is a symlink, hence that
    // message.
    if (file.get() < 0) {
        *problem = errno == ELOOP ? QString(path + QStringLiteral(" is a symbolic link"))
                                  : QString(path + QStringLiteral(": ") + systemError(errno));
        return std::nullopt;
    }
    struct stat info
    {};
    // fstat on the open descriptor checks the very file that was opened, not whatever the path
    // names later.
    if (::fstat(file.get(), &info) != 0) {
        *problem = path + QStringLiteral(": ") + systemError(errno);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        *problem = path + QStringLiteral(" is not a regular file");
        return std::nullopt;
    }
    if (info.st_uid != ::geteuid()) {
        *problem = path + QStringLiteral(" belongs to another user");
        return std::nullopt;
    }
    if (info.st_size > limit) {
        *problem =
            path +
            QStringLiteral(" holds %1 bytes, more than the %2 it may").arg(info.st_size).arg(limit);
        return std::nullopt;
    }
    // The file may grow while it is read: one byte more than allowed tells.
    QByteArray contents(static_cast<qsizetype>(limit + 1), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < contents.size()) {
        const ssize_t got = ::read(file.get(), contents.data() + filled,
                                   static_cast<size_t>(contents.size() - filled));
        // A read interrupted by a signal is retried.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *problem = path + QStringLiteral(": ") + systemError(errno);
            return std::nullopt;
        }
        // A read of 0 means end of file; the loop also stops once the buffer is full.
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > limit) {
        *problem = path + QStringLiteral(" holds more than the %1 bytes it may").arg(limit);
        return std::nullopt;
    }
    contents.truncate(filled);
    return contents;
}

bool writeOwnFile(const QString& path, const QByteArray& data, QString* problem)
{
    // A random 64-bit hex suffix makes a clash with an existing name unlikely. O_EXCL with
    // O_NOFOLLOW makes open fail rather than reuse or follow anything already at that name.
    const QString temporary = path + QStringLiteral(".part-") +
                              QString::number(QRandomGenerator::system()->generate64(), 16);
    const QByteArray temporaryName = encoded(temporary);
    Descriptor file(::open(temporaryName.constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
    if (file.get() < 0) {
        *problem = temporary + QStringLiteral(": ") + systemError(errno);
        return false;
    }
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t put = ::write(file.get(), data.constData() + written,
                                    static_cast<size_t>(data.size() - written));
        if (put < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes also counts as failure, so the loop cannot spin without progress.
        if (put <= 0) {
            *problem = temporary + QStringLiteral(": ") + systemError(errno);
            ::unlink(temporaryName.constData());
            return false;
        }
        written += put;
    }
    // The close result is checked because deferred write errors can show up there. rename within
    // one folder replaces the target atomically, and it replaces a symlink at path rather than
    // following it.
    if (::close(file.release()) != 0 ||
        ::rename(temporaryName.constData(), encoded(path).constData()) != 0) {
        *problem = path + QStringLiteral(": ") + systemError(errno);
        ::unlink(temporaryName.constData());
        return false;
    }
    return true;
}

bool discardEntry(const QString& path)
{
    const QByteArray name = encoded(path);
    // ENOENT counts as success, since nothing is there.
    if (::unlink(name.constData()) == 0 || errno == ENOENT)
        return true;
    // unlink on a folder fails with EISDIR on Linux or EPERM per POSIX. Any other error leaves the
    // entry in place and returns false.
    if (errno != EISDIR && errno != EPERM)
        return false;
    // rmdir succeeds only for an empty folder.
    if (::rmdir(name.constData()) == 0)
        return true;
    // A folder that is not empty is moved to a random ".damaged-" name beside it, which frees the
    // path.
    const QString aside = path + QStringLiteral(".damaged-") +
                          QString::number(QRandomGenerator::system()->generate(), 16);
    return ::rename(name.constData(), encoded(aside).constData()) == 0;
}

} // namespace kesto
