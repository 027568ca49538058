#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>

#include <memory>
#include <utility>
#include <vector>

namespace kesto {

// While it lives, clicks, keys, wheel turns and shortcuts wait, and are
// delivered in their order once it ends, while everything else runs:
// painting, timers, and above all the window frame's close control. Qt's
// own way of holding input back (ExcludeUserInputEvents) holds the close
// request too, so a claim that takes long, or a pause of the automatic
// run, would keep the user from ending the program.
class HeldUserInput final : public QObject
{
public:
    HeldUserInput()
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installEventFilter(this);
    }
    ~HeldUserInput() override
    {
        if (!QCoreApplication::instance())
            return;
        QCoreApplication::instance()->removeEventFilter(this);
        for (auto& [receiver, event] : held_)
            if (receiver)
                QCoreApplication::postEvent(receiver, event.release());
    }
    HeldUserInput(const HeldUserInput&) = delete;
    HeldUserInput& operator=(const HeldUserInput&) = delete;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (!isHeld(receiver, event->type()))
            return false;
        held_.emplace_back(receiver, std::unique_ptr<QEvent>(event->clone()));
        return true;
    }

private:
    // Input reaches a window first and is passed on to its widgets from
    // there: holding it at the window holds it once. Shortcuts go straight
    // to the action or shortcut they trigger.
    static bool isHeld(const QObject* receiver, QEvent::Type type)
    {
        switch (type) {
        case QEvent::Shortcut:
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return receiver->isWindowType();
        default:
            return false;
        }
    }

    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held_;
};

} // namespace kesto
