#pragma once

#include "platform/autostart.h"
#include "platform/global_hotkey.h"
#include "settings/hotkey.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QAction;

namespace ui {

// How the program sits in the user's desktop session: whether it starts
// at login, and the system-wide key that starts a clean. Offers the two
// menu items the tray and the main window's Settings menu share: the
// check item "Start at Login", which always shows the state read back from
// the login entry, and an item that tells which key starts a clean, or why
// no key does, and opens the window that sets one where the platform gives
// programs system-wide keys.
class SessionSettings : public QObject
{
    Q_OBJECT

public:
    SessionSettings(std::unique_ptr<kesto::Autostart> autostart,
                    std::unique_ptr<kesto::GlobalHotkey> hotkey, QObject* parent = nullptr);
    ~SessionSettings() override;

    QAction* startAtLoginAction() const { return startAtLogin_; }
    QAction* hotkeyAction() const { return hotkeyItem_; }

    // Reads the login entry again, for a menu about to open.
    void refreshStartAtLogin();
    // Writes or removes the login entry; empty when it now reads back as
    // asked, else why not (also said on standard error and in a message).
    std::optional<QString> setStartAtLogin(bool on);

    // Takes the key, giving up the previous one; none gives it up. Empty
    // when the key now starts a clean, else why not (also said on standard
    // error and in the menu item).
    std::optional<QString> setHotkey(const std::optional<settings::Hotkey>& hotkey);
    std::optional<settings::Hotkey> hotkey() const { return hotkey_; }
    // Takes the key only if it works: empty when it now starts a clean;
    // else why not, and the key held before stays as it was.
    std::optional<QString> tryHotkey(const std::optional<settings::Hotkey>& hotkey);
    // Whether this platform gives programs a system-wide key at all.
    bool hotkeysAvailable() const { return !globalHotkey_->unavailable(); }

signals:
    // The system-wide key was pressed.
    void hotkeyPressed();
    // Starting at login could not be switched as asked: the cause.
    void startAtLoginFailed(const QString& cause);

private:
    void showHotkey();

    std::unique_ptr<kesto::Autostart> autostart_;
    std::unique_ptr<kesto::GlobalHotkey> globalHotkey_;
    QAction* startAtLogin_ = nullptr;
    QAction* hotkeyItem_ = nullptr;
    std::optional<settings::Hotkey> hotkey_;
    std::optional<QString> hotkeyProblem_;
};

} // namespace ui
