#pragma once

#include "app/instance_message.h"

namespace kesto {

struct CommandLineRequest;

// The requests a later start makes of the running program, and the
// answers it gets. A new kind of request is a new key: set it in
// requestFor() and answer it in the running program
// (app/request_answers.cpp).
namespace request {

// What to show: kShowMain (a plain start), kShowHistory (--history) or
// kShowNothing (a start that only changes a value, or --hidden).
inline const QString kShow = QStringLiteral("show");
inline const QString kShowMain = QStringLiteral("main");
inline const QString kShowHistory = QStringLiteral("history");
inline const QString kShowNothing = QStringLiteral("nothing");
// --clean-below: the share, in percent, below which the program cleans.
inline const QString kCleanBelow = QStringLiteral("clean-below");
// --clean-every: the minutes between the cleans the program makes by
// itself, 0 for none.
inline const QString kCleanEvery = QStringLiteral("clean-every");
// --hotkey: the system-wide key that starts a clean ("Ctrl+Alt+M"), empty
// for none.
inline const QString kHotkey = QStringLiteral("hotkey");
// The token a Wayland launcher gave this start (XDG_ACTIVATION_TOKEN),
// with which the running program may bring its window to the front.
inline const QString kActivationToken = QStringLiteral("activation-token");
// The id of the launch a desktop's menu or dock began for this start
// (DESKTOP_STARTUP_ID, under X11): the running program brings its window
// forward with the launch's time and ends the launch's feedback.
inline const QString kStartupId = QStringLiteral("startup-id");

// In a reply: kDone or kFailed, why it failed (one kError line per
// cause), and each request key the running program does not know.
inline const QString kStatus = QStringLiteral("status");
inline const QString kDone = QStringLiteral("done");
inline const QString kFailed = QStringLiteral("failed");
inline const QString kError = QStringLiteral("error");
inline const QString kUnknown = QStringLiteral("unknown");

} // namespace request

// What the command line asks of the running program; `startupId` is the
// launch's DESKTOP_STARTUP_ID, read before the toolkit takes it from the
// environment.
InstanceMessage requestFor(const CommandLineRequest& commandLine,
                           const QString& startupId = QString());

// A reply for `request` as the running program gives it.
InstanceMessage replyDone();
InstanceMessage replyFailed(const QStringList& errors);

// What went wrong, as the later start reports it: the reply's errors and
// the keys the running program did not know and that matter. Empty when
// all was done.
QStringList problemsIn(const InstanceMessage& reply);

} // namespace kesto
