#pragma once

#include "app/instance_message.h"

#include <QFileSystemWatcher>
#include <QList>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <utility>

namespace kesto {

// One window-showing instance per user and display, and the channel
// through which a later start passes its request to it. Qt Core alone does
// this, on Linux and on Windows alike.
//
// The first start holds a lock file in a folder private to the user and
// watches that folder. A later start finds the lock held and writes its
// request there under a name of its own ("<display>.<id>.request"); the
// running program reads it, removes it, acts on it and writes its reply
// beside it ("<display>.<id>.reply"), which the later start reads within
// a bounded time. Entries that are not the user's own regular files, and
// files larger than a message can be, are removed unread.
//
// A program that has begun to end answers nothing more: it says so beside
// its lock ("<display>.ending", naming its process), and a later start that
// finds it so takes back its request, waits for it to go and becomes the
// first itself. Whatever the program would store at its end is stored by
// then.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Start
    {
        First,
        AlreadyRunning
    };

    // How the running program answers a request.
    using Answerer = std::function<InstanceMessage(const InstanceMessage& request)>;

    static constexpr std::chrono::milliseconds kAnswerTime{5000};
    // How long a later start waits for a program that is ending to go.
    static constexpr std::chrono::milliseconds kEndingTime{5000};
    // A reply still unread by then never will be: its start has given up.
    static constexpr std::chrono::milliseconds kUnreadReplyTime =
        kAnswerTime + std::chrono::milliseconds{1000};
    static constexpr int kMostRequestsAtOnce = 16;

    // `folder` holds the lock and the requests (empty: none can be had, and
    // every start is the first); `display` tells apart the sessions of one
    // user on several displays.
    SingleInstance(const QString& folder, const QString& display);
    ~SingleInstance() override;

    // The folder private to the user where instances meet; empty, after a
    // line on standard error, where none can be had.
    static QString userFolder();
    // The display this start shows its windows on, named the same however
    // it is written (":61", ":61.0" and "unix:61" are one display).
    static QString currentDisplay();
    static QString displayName(const QString& wayland, const QString& x11);

    Start start();

    // In the first instance: what to do with each request. Requests wait
    // until this is given.
    void answerWith(Answerer answerer);

    // In the first instance: the program has begun to end. From now on it
    // answers no request, and a later start waits for it to go instead.
    void stopAnswering();

    // In a later start: passes `request` to the running program; answered()
    // follows, within `timeout`.
    void send(const InstanceMessage& request, std::chrono::milliseconds timeout = kAnswerTime);

    QString lockPath() const { return base_ + QStringLiteral(".lock"); }
    QString endingPath() const { return base_ + QStringLiteral(".ending"); }

signals:
    // The running program has answered the request of send(), or could not
    // be reached: what went wrong, empty when all was done.
    void answered(const QStringList& problems);
    // The running program ended without answering the request of send():
    // this start holds the lock now, and is the first instance.
    void becameFirst();

private:
    enum class Lock
    {
        Taken,
        Held,
        CannotBeMade
    };
    Lock takeTheLock();
    void clearTheWayToTheLock();
    bool holderIsEnding() const;
    void listen();
    void answerRequests();
    void answerOne(const QString& requestFile);
    void forgetUnreadReplies();
    void sweepLeftovers();
    void lookForReply();
    void waitForTheEnd();
    QString fileFor(const QString& id, const QString& suffix) const;

    QString folder_;
    QString prefix_;
    QString base_;
    QLockFile lock_;
    QFileSystemWatcher watcher_;
    Answerer answerer_;
    bool ending_ = false;
    // The replies written, oldest first, with when, until their starts
    // have read them or given up.
    QList<std::pair<QString, std::chrono::steady_clock::time_point>> unreadReplies_;
    QTimer unreadReplySweep_;

    // A later start's request.
    QString sentId_;
    QTimer replyPoll_;
    std::chrono::steady_clock::time_point replyDeadline_;
    std::chrono::milliseconds timeout_{};
    // The running program was found ending: this start waits for it to go.
    bool waitingForTheEnd_ = false;
};

} // namespace kesto
