/*
 * Turns a parsed command line into the request a later start sends the running program, builds
 * that program's replies, and reads a reply back into the problems the later start reports.
 * requestFor sets one show key, plus the value key of a store action, then the launch's activation
 * token and startup id when they are sendable. problemsIn weighs errors, unknown keys and the
 * status.
 */
#include "app/instance_request.h"

#include "app/command_line.h"

namespace kesto {
namespace {

// A running program of an older version that does not know a key fails the
// start, unless the start can do without it: the activation token and the
// launch's id only help bring the window to the front.
bool mayBeIgnored(const QString& key)
{
    return key == request::kActivationToken || key == request::kStartupId;
}

} // namespace

InstanceMessage requestFor(const CommandLineRequest& commandLine, const QString& startupId)
{
    InstanceMessage message(InstanceMessage::Kind::Request);
    using Action = CommandLineRequest::Action;
    // Each store action sends its value with show set to nothing, so changing a value opens no
    // window.
    if (commandLine.action == Action::StoreCleanBelow) {
        message.set(request::kCleanBelow, QString::number(commandLine.cleanBelow));
        message.set(request::kShow, request::kShowNothing);
    } else if (commandLine.action == Action::StoreCleanEvery) {
        message.set(request::kCleanEvery, QString::number(commandLine.cleanEvery));
        message.set(request::kShow, request::kShowNothing);
    } else if (commandLine.action == Action::StoreHotkey) {
        message.set(request::kHotkey, commandLine.hotkey);
        message.set(request::kShow, request::kShowNothing);
    } else if (commandLine.history) {
        message.set(request::kShow, request::kShowHistory);
    } else {
        // A start at login while the program already runs shows nothing.
        message.set(request::kShow,
                    commandLine.hidden ? request::kShowNothing : request::kShowMain);
    }
    // A token that a value cannot carry is left out rather than sent with spaces in place of its
    // characters.
    const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (!token.isEmpty() && isMessageValue(token))
        message.set(request::kActivationToken, token);
    if (!startupId.isEmpty() && isMessageValue(startupId))
        message.set(request::kStartupId, startupId);
    return message;
}

InstanceMessage replyDone()
{
    InstanceMessage reply(InstanceMessage::Kind::Reply);
    reply.set(request::kStatus, request::kDone);
    return reply;
}

InstanceMessage replyFailed(const QStringList& errors)
{
    InstanceMessage reply(InstanceMessage::Kind::Reply);
    reply.set(request::kStatus, request::kFailed);
    for (const QString& error : errors)
        reply.add(request::kError, error);
    return reply;
}

QStringList problemsIn(const InstanceMessage& reply)
{
    QStringList problems;
    for (const QString& error : reply.values(request::kError))
        problems.append(QStringLiteral("the running program: ") + error);
    // Unknown keys that only help bring the window forward are not reported.
    for (const QString& key : reply.values(request::kUnknown)) {
        if (!mayBeIgnored(key))
            problems.append(QStringLiteral("the running program is of an older version that does "
                                           "not know '%1'; end it and start it again")
                                .arg(key));
    }
    // Errors, or unknown keys that matter, are reported alone even if the status reads done; a
    // status other than done with no reason still gives one line.
    if (problems.isEmpty() && reply.value(request::kStatus) != request::kDone)
        problems.append(QStringLiteral("the running program could not do what was asked"));
    return problems;
}

} // namespace kesto
