/*
 * Owns the autostart and global-hotkey backends and keeps two menu actions in step with them. The
 * "Start at Login" check mark is set from autostart_->enabled() after each switch rather than from
 * the click, so a write that fails or does not stick leaves it showing the real state. hotkey_
 * holds the wanted key and hotkeyProblem_ holds why it does not work. showHotkey() rebuilds the
 * hotkey item's text and tooltip from those two and from globalHotkey_->unavailable() after each
 * change.
 */
#include "ui/session_settings.h"

#include <QAction>

#include <cstdio>

namespace ui {

SessionSettings::SessionSettings(std::unique_ptr<kesto::Autostart> autostart,
                                 std::unique_ptr<kesto::GlobalHotkey> hotkey, QObject* parent)
    : QObject(parent), autostart_(std::move(autostart)), globalHotkey_(std::move(hotkey))
{
    startAtLogin_ = new QAction(QStringLiteral("Start at Login"), this);
    startAtLogin_->setObjectName(QStringLiteral("startAtLoginItem"));
    startAtLogin_->setCheckable(true);
    // A click asks for the opposite of what the entry says; the check mark
    // then follows the entry, not the click.
    connect(startAtLogin_, &QAction::triggered, this,
            [this](bool checked) { setStartAtLogin(checked); });

    hotkeyItem_ = new QAction(this);
    hotkeyItem_->setObjectName(QStringLiteral("hotkeyItem"));
    // Where no key can be had, the item only says why.
    hotkeyItem_->setEnabled(hotkeysAvailable());

    // The backend's pressed signal is forwarded as this object's hotkeyPressed signal.
    connect(globalHotkey_.get(), &kesto::GlobalHotkey::pressed, this,
            &SessionSettings::hotkeyPressed);
    // Both items get their first check state and text here, so they are right before any menu
    // opens.
    refreshStartAtLogin();
    showHotkey();
}

SessionSettings::~SessionSettings() = default;

void SessionSettings::refreshStartAtLogin()
{
    startAtLogin_->setChecked(autostart_->enabled());
}

std::optional<QString> SessionSettings::setStartAtLogin(bool on)
{
    // failure is empty when the backend reports success.
    auto failure = autostart_->setEnabled(on);
    refreshStartAtLogin();
    // A write reported as successful is still checked against the read-back state; if the two
    // differ, the cause names the entry's location.
    if (!failure && startAtLogin_->isChecked() != on)
        failure = QStringLiteral("%1 does not read back so").arg(autostart_->location());
    if (failure) {
        // With on true and a failure of "x", the message reads "Starting at login could not be
        // switched on: x".
        const QString cause = QStringLiteral("Starting at login could not be switched %1: %2")
                                  .arg(on ? QStringLiteral("on") : QStringLiteral("off"), *failure);
        std::fprintf(stderr, "kesto-orvelle: %s\n", qUtf8Printable(cause));
        emit startAtLoginFailed(cause);
    }
    return failure;
}

std::optional<QString> SessionSettings::setHotkey(const std::optional<settings::Hotkey>& hotkey)
{
    // The wanted key is stored even if grabbing fails, so the item shows the problem rather than
    // "None".
    hotkey_ = hotkey;
    // Any previous problem is cleared first, so giving up the key ends with no problem shown.
    hotkeyProblem_.reset();
    if (hotkey)
        hotkeyProblem_ = globalHotkey_->grab(*hotkey);
    else
        globalHotkey_->release();
    if (hotkeyProblem_)
        std::fprintf(stderr, "kesto-orvelle: the system-wide key does not work: %s\n",
                     qUtf8Printable(*hotkeyProblem_));
    showHotkey();
    return hotkeyProblem_;
}

std::optional<QString> SessionSettings::tryHotkey(const std::optional<settings::Hotkey>& hotkey)
{
    // Removing the key cannot be refused, so it goes through setHotkey, which releases the held
    // key.
    if (!hotkey)
        return setHotkey(std::nullopt);
    // A key the settings reject is refused before anything is grabbed, so the held key stays
    // untouched.
    if (auto refused = settings::whyNotAHotkey(*hotkey))
        return refused;
    // Taking a key gives up the one held before: that one is taken again.
    if (auto refused = globalHotkey_->grab(*hotkey)) {
        // The old key is grabbed again only if it was working; a regrab that fails becomes the
        // recorded problem, and hotkey_ keeps the old key.
        if (hotkey_ && !hotkeyProblem_)
            hotkeyProblem_ = globalHotkey_->grab(*hotkey_);
        showHotkey();
        return refused;
    }
    // On success the new key replaces the old one and any problem is cleared.
    hotkey_ = hotkey;
    hotkeyProblem_.reset();
    showHotkey();
    return std::nullopt;
}

void SessionSettings::showHotkey()
{
    QString text = QStringLiteral("System-Wide Key: ");
    const auto unavailable = globalHotkey_->unavailable();
    // Unavailability shows only when no key is set; with a key set, its problem or its own text is
    // shown. Messages get an upper-case first letter, so "x is taken" shows as "X is taken".
    if (unavailable && !hotkey_)
        text += unavailable->at(0).toUpper() + unavailable->mid(1);
    else if (!hotkey_)
        text += QStringLiteral("None");
    else if (hotkeyProblem_)
        text += hotkeyProblem_->at(0).toUpper() + hotkeyProblem_->mid(1);
    else
        text += hotkey_->text();
    hotkeyItem_->setText(text);
    // The tooltip suggests the command-line option only while no key is set.
    hotkeyItem_->setToolTip(hotkey_ ? QString()
                                    : QStringLiteral("Set one with kesto-orvelle --hotkey, such as "
                                                     "--hotkey Ctrl+Alt+M"));
}

} // namespace ui
