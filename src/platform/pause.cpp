/*
 * Waits by running a local event loop until a precise timer quits it, with user input held
 * meanwhile.
 */
#include "platform/pause.h"

#include "platform/held_user_input.h"

#include <QEventLoop>
#include <QTimer>

namespace kesto {

void EventLoopPauser::pause(int milliseconds)
{
    const HeldUserInput held;
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace kesto
