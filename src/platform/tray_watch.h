#pragma once

#include <QObject>

#include <memory>

namespace kesto {

// Watches for the desktop's system tray, so that a tray that starts after
// the program (a panel that comes late at login) gets the icon as soon as
// it is there. Under X11 that is the tray's announcement of the selection
// it owns (a MANAGER message on the root window); for StatusNotifier hosts
// (KDE Plasma, Waybar, a GNOME shell extension) it is the
// org.kde.StatusNotifierWatcher name appearing on the session bus with a
// host registered.
//
// Until trayPresent() holds the toolkit is not asked for a tray at all: on
// Linux it looks for a StatusNotifier host once, when first asked, and
// keeps that answer for the whole run.
class SystemTrayWatch : public QObject
{
    Q_OBJECT

public:
    ~SystemTrayWatch() override = default;

    // Whether a tray is there as far as this watch has seen.
    virtual bool trayPresent() = 0;

signals:
    // A tray has come since the program started, or since it last went.
    void trayAppeared();
};

// The watch for the platform the application runs on; call once the GUI
// application exists. Where the taskbar always has its tray (Windows), one
// that always sees a tray and never signals; where the toolkit offers no
// tray (a display without a desktop), one that never sees one.
std::unique_ptr<SystemTrayWatch> makeSystemTrayWatch();

} // namespace kesto
