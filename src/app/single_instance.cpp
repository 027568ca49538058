#include "app/single_instance.h"

#include "app/instance_request.h"
#include "platform/private_files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>

#include <cstdio>
#include <utility>

namespace kesto {
namespace {

const QString kRequestSuffix = QStringLiteral(".request");
const QString kReplySuffix = QStringLiteral(".reply");
// A lock file names its owner in its first line; anything longer is not
// one of ours.
constexpr qint64 kLargestLockFile = 1024;
// Requests and replies older than this were left by starts that have
// long given up.
constexpr qint64 kLeftoverAgeMs = 60'000;
constexpr int kReplyPollMs = 20;

void say(const QString& text)
{
    std::fprintf(stderr, "kesto-orvelle: %s\n", qUtf8Printable(text));
}

QString fileNameSafe(const QString& text)
{
    QString safe;
    for (const QChar c : text) {
        const bool plain = (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('.') ||
                           c == QLatin1Char('-');
        safe += plain ? c : QLatin1Char('_');
    }
    return safe;
}

// What QLockFile writes, and what an ending program writes beside it: the
// owner's process id on the first line. 0 where there is none.
qint64 ownerNamedIn(const QByteArray& contents)
{
    bool isNumber = false;
    const qint64 pid = contents.left(contents.indexOf('\n')).toLongLong(&isNumber);
    return isNumber && pid > 0 ? pid : 0;
}

// An X display as [protocol/][host]:number[.screen]; this machine's own
// displays under any of their spellings become ":number".
QString x11DisplayName(const QString& display)
{
    const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return display;
    QString host = display.left(colon);
    const QString number = display.mid(colon + 1).section(QLatin1Char('.'), 0, 0);
    if (!host.startsWith(QLatin1Char('/')) && host.contains(QLatin1Char('/')))
        host = host.section(QLatin1Char('/'), 1);
    const QString thisMachine = QSysInfo::machineHostName();
    if (host.isEmpty() || host == QLatin1String("unix") || host == QLatin1String("localhost") ||
        host == QLatin1String("127.0.0.1") || host == QLatin1String("::1") ||
        host.compare(thisMachine, Qt::CaseInsensitive) == 0)
        host.clear();
    return host + QLatin1Char(':') + number;
}

// A Wayland display as a name in the runtime folder, however it is given.
QString waylandDisplayName(const QString& display)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && display.startsWith(runtime + QLatin1Char('/')))
        return display.mid(runtime.size() + 1);
    return display;
}

} // namespace

SingleInstance::SingleInstance(const QString& folder, const QString& display)
    : folder_(folder),
      prefix_(display.isEmpty() ? QStringLiteral("kesto-orvelle")
                                : QStringLiteral("kesto-orvelle-") + fileNameSafe(display)),
      base_(folder.isEmpty() ? QString() : QDir(folder).filePath(prefix_)),
      lock_(base_.isEmpty() ? QString() : lockPath())
{
    // Only a lock whose owner has gone is stale, however old it is.
    lock_.setStaleLockTime(0);
    replyPoll_.setInterval(kReplyPollMs);
    connect(&replyPoll_, &QTimer::timeout, this, &SingleInstance::lookForReply);
    unreadReplySweep_.setSingleShot(true);
    connect(&unreadReplySweep_, &QTimer::timeout, this, &SingleInstance::forgetUnreadReplies);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this,
            &SingleInstance::answerRequests);
}

SingleInstance::~SingleInstance()
{
    if (!sentId_.isEmpty())
        discardEntry(fileFor(sentId_, kRequestSuffix));
    // Gone now: a start that finds the lock free a moment later needs no
    // word of it.
    if (lock_.isLocked() && ending_) {
        discardEntry(endingPath());
        lock_.unlock();
    }
}

QString SingleInstance::userFolder()
{
    QString problem;
    const QString folder = userInstanceFolder(&problem);
    if (folder.isEmpty())
        say(QStringLiteral("no private folder to meet a second start in (%1); a second start "
                           "will open a second window")
                .arg(problem));
    return folder;
}

QString SingleInstance::currentDisplay()
{
    return displayName(qEnvironmentVariable("WAYLAND_DISPLAY"), qEnvironmentVariable("DISPLAY"));
}

QString SingleInstance::displayName(const QString& wayland, const QString& x11)
{
    const QString waylandName = wayland.isEmpty() ? QString() : waylandDisplayName(wayland);
    const QString x11Name = x11.isEmpty() ? QString() : x11DisplayName(x11);
    if (waylandName.isEmpty() || x11Name.isEmpty())
        return waylandName + x11Name;
    return waylandName + QLatin1Char('-') + x11Name;
}

SingleInstance::Start SingleInstance::start()
{
    if (base_.isEmpty())
        return Start::First;
    QString problem;
    if (!makePrivateFolder(folder_, &problem)) {
        say(problem + QStringLiteral("; a second start will open a second window"));
        return Start::First;
    }
    switch (takeTheLock()) {
    case Lock::Taken:
        listen();
        return Start::First;
    case Lock::Held:
        return Start::AlreadyRunning;
    case Lock::CannotBeMade:
        break;
    }
    // A folder where no lock can be made must not keep the user from the
    // program.
    say(QStringLiteral("cannot make %1; a second start will open a second window")
            .arg(QDir::toNativeSeparators(lockPath())));
    return Start::First;
}

SingleInstance::Lock SingleInstance::takeTheLock()
{
    clearTheWayToTheLock();
    if (entryAt(lockPath()) == EntryKind::OwnRegularFile) {
        // A lock that names no owner is judged by whether a process holds
        // it: removing it succeeds only when none does.
        QString problem;
        const auto contents = readOwnFile(lockPath(), kLargestLockFile, &problem);
        if ((!contents || ownerNamedIn(*contents) == 0) && !lock_.removeStaleLockFile())
            return Lock::Held;
    }
    // A lock whose owner has ended (even by a crash) is taken over here.
    if (lock_.tryLock(0))
        return Lock::Taken;
    return lock_.error() == QLockFile::LockFailedError ? Lock::Held : Lock::CannotBeMade;
}

// The program holding the lock has said that it is ending. What an earlier
// holder said is no longer true of the one holding it now.
bool SingleInstance::holderIsEnding() const
{
    QString problem;
    const auto lock = readOwnFile(lockPath(), kLargestLockFile, &problem);
    const auto ending = readOwnFile(endingPath(), kLargestLockFile, &problem);
    const qint64 holder = lock ? ownerNamedIn(*lock) : 0;
    return holder != 0 && ending && ownerNamedIn(*ending) == holder;
}

// Only this user can put anything in the folder; what is there in place of
// the lock file (a folder, a FIFO, a symlink) is damage, and goes.
void SingleInstance::clearTheWayToTheLock()
{
    if (entryAt(lockPath()) != EntryKind::SomethingElse)
        return;
    if (discardEntry(lockPath()))
        say(QStringLiteral("removed %1, which was not a lock file")
                .arg(QDir::toNativeSeparators(lockPath())));
}

QString SingleInstance::fileFor(const QString& id, const QString& suffix) const
{
    return base_ + QLatin1Char('.') + id + suffix;
}

void SingleInstance::listen()
{
    // Said by the program that held the lock before; it has gone.
    discardEntry(endingPath());
    sweepLeftovers();
    if (!watcher_.addPath(folder_))
        say(QStringLiteral("cannot watch %1; a second start will not reach this one")
                .arg(QDir::toNativeSeparators(folder_)));
}

void SingleInstance::sweepLeftovers()
{
    const QDir folder(folder_);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QFileInfoList entries =
        folder.entryInfoList({prefix_ + QStringLiteral(".*")},
                             QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const bool exchanged =
            entry.fileName().contains(kReplySuffix) || entry.fileName().contains(kRequestSuffix);
        if (exchanged && std::abs(entry.lastModified().msecsTo(now)) > kLeftoverAgeMs)
            discardEntry(entry.filePath());
    }
}

void SingleInstance::answerWith(Answerer answerer)
{
    answerer_ = std::move(answerer);
    QTimer::singleShot(0, this, &SingleInstance::answerRequests);
}

void SingleInstance::stopAnswering()
{
    if (ending_)
        return;
    ending_ = true;
    if (!lock_.isLocked())
        return;
    watcher_.removePaths(watcher_.directories());
    QString problem;
    if (writeOwnFile(endingPath(),
                     QByteArray::number(QCoreApplication::applicationPid()) + QByteArray("\n"),
                     &problem))
        return;
    // A later start that cannot tell would wait for an answer in vain: it
    // may as well be the first at once.
    lock_.unlock();
}

void SingleInstance::answerRequests()
{
    // A program that is ending answers nothing: whatever it brought
    // forward would be gone a moment later. The requests stay for their
    // starts to take back.
    if (!lock_.isLocked() || !answerer_ || ending_)
        return;
    const QDir folder(folder_);
    const QStringList requests =
        folder.entryList({prefix_ + QStringLiteral(".*") + kRequestSuffix},
                         QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDir::Time | QDir::Reversed);
    // A flood of requests is answered a few at a time, between other work.
    for (const QString& name : requests.mid(0, kMostRequestsAtOnce))
        answerOne(folder.filePath(name));
    if (requests.size() > kMostRequestsAtOnce)
        QTimer::singleShot(0, this, &SingleInstance::answerRequests);
}

void SingleInstance::answerOne(const QString& requestFile)
{
    static const QRegularExpression idPattern(QStringLiteral("^[0-9]{1,10}-[0-9a-f]{1,16}$"));
    const QString name = QFileInfo(requestFile).fileName();
    const QString id =
        name.mid(prefix_.size() + 1, name.size() - prefix_.size() - 1 - kRequestSuffix.size());

    QString problem;
    const auto bytes = readOwnFile(requestFile, InstanceMessage::kLargestMessage, &problem);
    // Read or not, a request is answered once.
    discardEntry(requestFile);
    if (!idPattern.match(id).hasMatch())
        return;
    // What is not the user's own is no request of the user's: no answer.
    if (!bytes) {
        say(QStringLiteral("ignored a request: ") + problem);
        return;
    }

    const auto request = InstanceMessage::decode(InstanceMessage::Kind::Request, *bytes, &problem);
    const InstanceMessage reply =
        request ? answerer_(*request)
                : replyFailed({QStringLiteral("cannot read the request: ") + problem});
    if (!writeOwnFile(fileFor(id, kReplySuffix), reply.encoded(), &problem)) {
        say(QStringLiteral("cannot answer a second start: ") + problem);
        return;
    }
    unreadReplies_.append({fileFor(id, kReplySuffix), std::chrono::steady_clock::now()});
    if (!unreadReplySweep_.isActive())
        unreadReplySweep_.start(kUnreadReplyTime);
}

// A start reads its reply and removes it; one that gave up before its
// answer came, or was ended meanwhile, never will.
void SingleInstance::forgetUnreadReplies()
{
    const auto now = std::chrono::steady_clock::now();
    while (!unreadReplies_.isEmpty() &&
           now - unreadReplies_.constFirst().second >= kUnreadReplyTime)
        discardEntry(unreadReplies_.takeFirst().first);
    if (!unreadReplies_.isEmpty())
        unreadReplySweep_.start(std::chrono::duration_cast<std::chrono::milliseconds>(
            unreadReplies_.constFirst().second + kUnreadReplyTime - now));
}

void SingleInstance::send(const InstanceMessage& request, std::chrono::milliseconds timeout)
{
    sentId_ = QStringLiteral("%1-%2")
                  .arg(QCoreApplication::applicationPid())
                  .arg(QRandomGenerator::system()->generate64(), 0, 16);
    timeout_ = timeout;
    replyDeadline_ = std::chrono::steady_clock::now() + timeout;
    // A program that is ending would never read it.
    if (!base_.isEmpty() && holderIsEnding()) {
        waitForTheEnd();
        replyPoll_.start();
        return;
    }
    QString problem;
    if (base_.isEmpty() ||
        !writeOwnFile(fileFor(sentId_, kRequestSuffix), request.encoded(), &problem)) {
        sentId_.clear();
        QTimer::singleShot(0, this, [this, problem] {
            emit answered({QStringLiteral("already running, but cannot reach it: ") + problem});
        });
        return;
    }
    replyPoll_.start();
}

// The request is taken back unread; the program ending is given its own
// time to go.
void SingleInstance::waitForTheEnd()
{
    discardEntry(fileFor(sentId_, kRequestSuffix));
    waitingForTheEnd_ = true;
    replyDeadline_ = std::chrono::steady_clock::now() + kEndingTime;
}

void SingleInstance::lookForReply()
{
    const QString replyFile = fileFor(sentId_, kReplySuffix);
    if (entryAt(replyFile) == EntryKind::Missing) {
        // The running program has gone without answering: this start
        // takes its place.
        if (takeTheLock() == Lock::Taken) {
            replyPoll_.stop();
            discardEntry(fileFor(sentId_, kRequestSuffix));
            discardEntry(replyFile);
            sentId_.clear();
            listen();
            emit becameFirst();
            return;
        }
        if (!waitingForTheEnd_ && holderIsEnding())
            waitForTheEnd();
        if (std::chrono::steady_clock::now() <= replyDeadline_)
            return;
    }
    replyPoll_.stop();

    QStringList problems;
    QString problem;
    if (entryAt(replyFile) == EntryKind::Missing && waitingForTheEnd_) {
        problems.append(QStringLiteral("already running, but it is ending and did not end "
                                       "within %1 seconds")
                            .arg(kEndingTime.count() / 1000.0));
    } else if (entryAt(replyFile) == EntryKind::Missing) {
        problems.append(QStringLiteral("already running, but it did not answer within %1 "
                                       "seconds")
                            .arg(timeout_.count() / 1000.0));
    } else if (const auto bytes =
                   readOwnFile(replyFile, InstanceMessage::kLargestMessage, &problem)) {
        const auto reply = InstanceMessage::decode(InstanceMessage::Kind::Reply, *bytes, &problem);
        problems = reply ? problemsIn(*reply)
                         : QStringList{QStringLiteral("cannot read the answer: ") + problem};
    } else {
        problems.append(QStringLiteral("cannot read the answer: ") + problem);
    }
    discardEntry(replyFile);
    discardEntry(fileFor(sentId_, kRequestSuffix));
    sentId_.clear();
    emit answered(problems);
}

} // namespace kesto
