#pragma once

#include <QString>

namespace kesto {

// How the desktop knows the program: the id of its desktop entry (and of
// its icon), and the name it is started by, which is also its application
// name (the window class, the tray's StatusNotifier id).
inline const QString kDesktopEntryId = QStringLiteral("com.kestosoft.KestoOrvelle");
inline const QString kCommandName = QStringLiteral("kesto-orvelle");

} // namespace kesto
