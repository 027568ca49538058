#include "app/request_answers.h"

#include "app/instance_request.h"
#include "app/modMain.h"
#include "app/raise_window.h"
#include "settings/app_settings.h"
#include "settings/hotkey.h"
#include "ui/memory_monitor.h"

#include <array>
#include <optional>

namespace kesto {
namespace {

// Acts on one key's value: nothing when done, else why not.
using Answer = std::optional<QString> (*)(modMain::Program& program, const QString& value);

// Handed to the window system for the whole answer (see answerRequest), so
// that the window it brings forward may take the focus.
std::optional<QString> useActivationToken(modMain::Program&, const QString&)
{
    return std::nullopt;
}

// Acted on once the rest is done (see answerRequest): the launch is over
// when its window is in front.
std::optional<QString> useStartupId(modMain::Program&, const QString&)
{
    return std::nullopt;
}

std::optional<QString> setCleanBelow(modMain::Program& program, const QString& value)
{
    const auto& row = settings::setting(settings::Key::CleanBelow);
    const auto percent = row.allowedWholeNumber(value);
    if (!percent)
        return QStringLiteral("clean-below wants a whole number from %1 to %2, not '%3'")
            .arg(row.lowest)
            .arg(row.highest)
            .arg(value);
    if (!program.memoryMonitor().setCleanBelow(*percent))
        return QStringLiteral("the share is used until the program ends, but could not be "
                              "stored in %1")
            .arg(program.services.store.fileName());
    return std::nullopt;
}

std::optional<QString> setCleanEvery(modMain::Program& program, const QString& value)
{
    const auto& row = settings::setting(settings::Key::CleanEvery);
    const auto minutes = row.allowedWholeNumber(value);
    if (!minutes)
        return QStringLiteral("clean-every wants a whole number of minutes from %1 to %2, not "
                              "'%3'")
            .arg(row.lowest)
            .arg(row.highest)
            .arg(value);
    if (!program.memoryMonitor().setCleanEvery(*minutes))
        return QStringLiteral("the minutes are used until the program ends, but could not be "
                              "stored in %1")
            .arg(program.services.store.fileName());
    return std::nullopt;
}

// Stored even where the key cannot be taken, so the reason is told once
// here and the key is tried again at the next start.
std::optional<QString> setHotkey(modMain::Program& program, const QString& value)
{
    std::optional<settings::Hotkey> hotkey;
    if (!value.trimmed().isEmpty()) {
        hotkey = settings::parseHotkey(value);
        if (!hotkey)
            return QStringLiteral("hotkey wants a key combination such as Ctrl+Alt+M, not '%1'")
                .arg(value);
    }
    return program.memoryMonitor().setHotkey(hotkey);
}

std::optional<QString> show(modMain::Program& program, const QString& what)
{
    if (what == request::kShowMain) {
        if (!program.memoryMonitor().bringBackFromTray())
            raiseLoadedWindow(program);
    } else if (what == request::kShowHistory) {
        program.memoryMonitor().showHistory();
    } else if (what != request::kShowNothing) {
        return QStringLiteral("show wants main, history or nothing, not '%1'").arg(what);
    }
    return std::nullopt;
}

struct KnownKey
{
    const QString& key;
    Answer answer;
};

// In the order they are acted on.
const std::array<KnownKey, 6> kAnswers{{
    {request::kActivationToken, useActivationToken},
    {request::kStartupId, useStartupId},
    {request::kCleanBelow, setCleanBelow},
    {request::kCleanEvery, setCleanEvery},
    {request::kHotkey, setHotkey},
    {request::kShow, show},
}};

} // namespace

InstanceMessage answerRequest(modMain::Program& program, const InstanceMessage& request)
{
    const ActivationTokenInUse token(request.value(request::kActivationToken));
    QStringList errors;
    for (const KnownKey& known : kAnswers)
        if (request.has(known.key))
            if (const auto error = known.answer(program, request.value(known.key)))
                errors.append(*error);
    // Whatever was asked, and whether or not it could be done, the launch
    // has been answered.
    if (request.has(request::kStartupId))
        finishLaunch(program, request.value(request::kShow), request.value(request::kStartupId));

    InstanceMessage reply = errors.isEmpty() ? replyDone() : replyFailed(errors);
    for (const auto& field : request.fields()) {
        bool isKnown = false;
        for (const KnownKey& known : kAnswers)
            isKnown = isKnown || field.first == known.key;
        if (!isKnown && !reply.values(request::kUnknown).contains(field.first))
            reply.add(request::kUnknown, field.first);
    }
    return reply;
}

} // namespace kesto
