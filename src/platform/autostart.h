#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace kesto {

// Starting the program when the user logs in, hidden in the tray, through
// the entry the desktop reads at login: on Linux a desktop entry in the
// user's autostart folder, on Windows a value under the user's Run key.
// Whether it is on is always read back from that entry, never remembered.
class Autostart
{
public:
    virtual ~Autostart() = default;

    // The entry is there and the desktop will start the program from it.
    virtual bool enabled() const = 0;
    // Writes or removes the entry; empty when that worked, else why not,
    // in one line.
    virtual std::optional<QString> setEnabled(bool on) = 0;
    // Where the entry lives, as the user would look for it.
    virtual QString location() const = 0;
};

// The entry of this user's session, starting the program at `programPath`.
std::unique_ptr<Autostart> makeSessionAutostart(const QString& programPath);

} // namespace kesto
