#pragma once

// A system-wide key as a desktop gives it, where the tests say which keys
// other programs hold.

#include "platform/global_hotkey.h"

#include <QStringList>

#include <optional>

namespace fakes {

class FakeGlobalHotkey : public kesto::GlobalHotkey
{
public:
    // Keys other programs hold, as the program writes them.
    explicit FakeGlobalHotkey(QStringList heldElsewhere = {}) : heldElsewhere_(heldElsewhere) {}

    std::optional<QString> grab(const settings::Hotkey& hotkey) override
    {
        release();
        if (heldElsewhere_.contains(hotkey.text()))
            return QStringLiteral("%1 is already taken by another program").arg(hotkey.text());
        held = hotkey;
        return std::nullopt;
    }

    void release() override { held.reset(); }

    // The key this program holds now.
    std::optional<settings::Hotkey> held;

private:
    QStringList heldElsewhere_;
};

} // namespace fakes
