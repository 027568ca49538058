#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

namespace kesto {

// One window-showing instance per user and display. The first start holds
// a lock file and listens on a local socket beside it, both in the user's
// runtime folder; a later start finds it there, asks it to come to the
// front, and leaves. A lock left by an instance that crashed is taken over.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Start
    {
        First,
        AlreadyRunning
    };

    // `folder` holds the lock and the socket; `display` tells apart the
    // sessions of one user on several displays.
    SingleInstance(const QString& folder, const QString& display);
    ~SingleInstance() override;

    // The user's runtime folder and the display this start shows its
    // windows on.
    static QString userRuntimeFolder();
    static QString currentDisplay();

    Start start();

    QString lockPath() const { return base_ + QStringLiteral(".lock"); }
    QString socketPath() const { return base_ + QStringLiteral(".socket"); }

signals:
    // A later start asked for the running window.
    void raiseRequested();

private:
    bool askRunningInstanceToRaise();
    void listen();
    void answer();

    QString base_;
    QLockFile lock_;
    QLocalServer server_;
};

} // namespace kesto
