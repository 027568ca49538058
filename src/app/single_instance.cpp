#include "app/single_instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>

namespace kesto {
namespace {

const QByteArray kRaise = QByteArrayLiteral("raise\n");

// How long a later start waits for a running instance to answer, and how
// often it tries while the first one is still starting up.
constexpr int kConnectMs = 1000;
constexpr int kAttempts = 20;
constexpr unsigned long kBetweenAttemptsMs = 100;

QString fileNameSafe(const QString& text)
{
    QString safe;
    for (const QChar c : text)
        safe += c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-')
                    ? c
                    : QLatin1Char('_');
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
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::answer);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::userRuntimeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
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
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (askRunningInstanceToRaise())
            return Start::AlreadyRunning;
        if (lock_.tryLock(0)) {
            listen();
            return Start::First;
        }
        if (lock_.error() != QLockFile::LockFailedError)
            break;
        // Held by an instance that is still starting up: give it a moment.
        QThread::msleep(kBetweenAttemptsMs);
    }
    // An instance that holds the lock yet never answers, or a folder where
    // no lock can be made, must not keep the user from the program.
    std::fprintf(stderr, "kesto-orvelle: cannot reach the instance holding %s; starting anyway\n",
                 qUtf8Printable(QDir::toNativeSeparators(lockPath())));
    return Start::First;
}

bool SingleInstance::askRunningInstanceToRaise()
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(kConnectMs))
        return false;
    socket.write(kRaise);
    socket.waitForBytesWritten(kConnectMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kConnectMs);
    return true;
}

void SingleInstance::listen()
{
    // A socket left behind by an instance that crashed would block listening.
    QLocalServer::removeServer(socketPath());
    if (!server_.listen(socketPath()))
        std::fprintf(stderr, "kesto-orvelle: a second start cannot reach this one: %s\n",
                     qUtf8Printable(server_.errorString()));
}

void SingleInstance::answer()
{
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const auto read = [this, socket] {
            if (!socket->canReadLine())
                return;
            if (socket->readLine() == kRaise)
                emit raiseRequested();
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        read();
    }
}

} // namespace kesto
