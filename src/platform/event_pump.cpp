/*
 * Hands the pump's turn to Qt, which runs each kind of pending event.
 */
#include "platform/event_pump.h"

#include <QCoreApplication>

namespace kesto {

void QtEventPump::pumpEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace kesto
