#pragma once

#include <QFileSystemWatcher>
#include <QLockFile>
#include <QObject>
#include <QString>

namespace kesto {

// One window-showing instance per user and display. The first start holds
// a lock file in the user's runtime folder and watches a request file
// beside it; a later start finds the lock held, writes its request, and
// leaves. A lock left by an instance that crashed is taken over. Qt Core
// alone does this, on Linux and on Windows alike.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Start
    {
        First,
        AlreadyRunning
    };

    // `folder` holds the lock and the request file; `display` tells apart
    // the sessions of one user on several displays.
    SingleInstance(const QString& folder, const QString& display);
    ~SingleInstance() override;

    // The user's runtime folder and the display this start shows its
    // windows on.
    static QString userRuntimeFolder();
    static QString currentDisplay();

    Start start();

    QString lockPath() const { return base_ + QStringLiteral(".lock"); }
    QString requestPath() const { return base_ + QStringLiteral(".raise"); }

signals:
    // A later start asked for the running window. `activationToken` is the
    // token that start was launched with (XDG_ACTIVATION_TOKEN), with which
    // a Wayland compositor lets the running window take the focus; empty
    // when it had none.
    void raiseRequested(const QString& activationToken);

private:
    void askRunningInstanceToRaise();
    void watchRequests();
    void answer();

    QString base_;
    QLockFile lock_;
    QFileSystemWatcher watcher_;
};

} // namespace kesto
