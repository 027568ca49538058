#include "app/single_instance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>
#include <utility>

namespace kesto {
namespace {

const QByteArray kRaise = QByteArrayLiteral("raise\n");
// The line before a request that carries the requesting start's activation
// token: "activation-token TOKEN".
const QByteArray kTokenLine = QByteArrayLiteral("activation-token ");
const char* const kTokenVariable = "XDG_ACTIVATION_TOKEN";

// The activation token of the last request in the file; empty when that
// request carried none.
QString lastActivationToken(const QByteArray& requests)
{
    QByteArray carried;
    QByteArray last;
    for (const QByteArray& line : requests.split('\n')) {
        if (line.startsWith(kTokenLine)) {
            carried = line.mid(kTokenLine.size()).trimmed();
        } else if (line + '\n' == kRaise) {
            last = std::exchange(carried, {});
        }
    }
    return QString::fromUtf8(last);
}

QString fileNameSafe(const QString& text)
{
    QString safe;
    for (const QChar c : text) {
        const bool plain = c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-');
        safe += plain ? c : QLatin1Char('_');
    }
    return safe;
}

} // namespace

SingleInstance::SingleInstance(const QString& folder, const QString& display)
    : base_(QDir(folder).filePath(display.isEmpty()
                                      ? QStringLiteral("kesto-orvelle")
                                      : QStringLiteral("kesto-orvelle-") + fileNameSafe(display))),
      lock_(lockPath())
{
    // Only a lock whose owner has gone is stale, however old it is.
    lock_.setStaleLockTime(0);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &SingleInstance::answer);
}

SingleInstance::~SingleInstance()
{
    if (lock_.isLocked())
        QFile::remove(requestPath());
}

QString SingleInstance::userRuntimeFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Where the system has no runtime folder of its own (Windows answers
    // with the home folder), the user's own temporary folder, out of sight.
    if (runtime.isEmpty() || QDir(runtime) == QDir::home())
        return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    return runtime;
}

QString SingleInstance::currentDisplay()
{
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    const QString x11 = qEnvironmentVariable("DISPLAY");
    if (wayland.isEmpty() || x11.isEmpty())
        return wayland + x11;
    return wayland + QLatin1Char('-') + x11;
}

SingleInstance::Start SingleInstance::start()
{
    QDir().mkpath(QFileInfo(base_).absolutePath());
    // A lock whose owner has ended (even by a crash) is taken over here.
    if (lock_.tryLock(0)) {
        watchRequests();
        return Start::First;
    }
    if (lock_.error() == QLockFile::LockFailedError) {
        askRunningInstanceToRaise();
        return Start::AlreadyRunning;
    }
    // A folder where no lock can be made must not keep the user from the
    // program.
    std::fprintf(stderr,
                 "kesto-orvelle: cannot make %s; a second start will open a second window\n",
                 qUtf8Printable(QDir::toNativeSeparators(lockPath())));
    return Start::First;
}

void SingleInstance::askRunningInstanceToRaise()
{
    // A launcher's token is for the window that shows: the running one.
    // One write, so requests of starts at the same moment never mix.
    QByteArray message = kRaise;
    const QByteArray token = qgetenv(kTokenVariable).trimmed();
    if (!token.isEmpty() && !token.contains('\n'))
        message.prepend(kTokenLine + token + '\n');
    qunsetenv(kTokenVariable);
    QFile request(requestPath());
    if (!request.open(QIODevice::WriteOnly | QIODevice::Append) ||
        request.write(message) != message.size())
        std::fprintf(stderr, "kesto-orvelle: already running, but cannot write %s\n",
                     qUtf8Printable(QDir::toNativeSeparators(requestPath())));
}

void SingleInstance::watchRequests()
{
    QFile request(requestPath());
    // Requests left from an earlier run are old news.
    if (!request.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "kesto-orvelle: a second start cannot reach this one: %s\n",
                     qUtf8Printable(request.errorString()));
        return;
    }
    request.close();
    watcher_.addPath(requestPath());
    // One that came while the watch was being set up.
    answer();
}

void SingleInstance::answer()
{
    QFile request(requestPath());
    if (!request.open(QIODevice::ReadWrite))
        return;
    const QByteArray requests = request.readAll();
    const bool asked = requests.contains(kRaise);
    if (asked)
        request.resize(0);
    request.close();
    // A writer that replaced the file ends the watch on it.
    if (!watcher_.files().contains(requestPath()))
        watcher_.addPath(requestPath());
    if (asked)
        emit raiseRequested(lastActivationToken(requests));
}

} // namespace kesto
