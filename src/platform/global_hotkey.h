#pragma once

#include "settings/hotkey.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace kesto {

// A key combination the desktop hands to this program wherever the focus
// is: a passive grab on the root window under X11, RegisterHotKey on
// Windows. Wayland gives programs no such key; grab() then says so.
class GlobalHotkey : public QObject
{
    Q_OBJECT

public:
    ~GlobalHotkey() override = default;

    // Takes the key, giving up the one held before. Empty when the key is
    // now this program's, else why not, in one line (another program holds
    // it, or the platform gives programs no system-wide keys).
    virtual std::optional<QString> grab(const settings::Hotkey& hotkey) = 0;
    // Gives the key back to the desktop.
    virtual void release() = 0;
    // Why this platform gives programs no system-wide key at all; empty
    // where it does.
    virtual std::optional<QString> unavailable() const { return std::nullopt; }

signals:
    // The key was pressed.
    void pressed();
};

// The system-wide key of the platform the application runs on; call once
// the GUI application exists.
std::unique_ptr<GlobalHotkey> makeGlobalHotkey();

} // namespace kesto
