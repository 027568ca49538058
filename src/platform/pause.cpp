#include "platform/pause.h"

#include <QEventLoop>
#include <QTimer>

namespace kesto {

void EventLoopPauser::pause(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace kesto
