/*
 * Holds one system-wide key through RegisterHotKey on the thread's own queue, with no window,
 * under a fixed id, and watches Qt's native events for the matching WM_HOTKEY. grab() drops any
 * earlier key before registering, release() unregisters only while registered_ is set, and the
 * filter reacts only while it is set.
 */
#include "platform/global_hotkey.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <windows.h>

namespace kesto {
namespace {

// The program's one hotkey, as RegisterHotKey numbers them per thread.
constexpr int kHotkeyId = 0x4b4f;

UINT virtualKeyOf(Qt::Key key)
{
    // Qt's values for letters and digits equal Windows' virtual-key codes (Key_A is 'A', Key_0 is
    // '0'), so they pass unchanged.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return static_cast<UINT>(key);
    // Windows' function keys stop at F24, so F25 to F35 fall through to 0 below.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_Tab:
        return VK_TAB;
    case Qt::Key_Return:
        return VK_RETURN;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Pause:
        return VK_PAUSE;
    default:
        // 0 marks a key with no virtual-key code; grab turns it into a message.
        return 0;
    }
}

UINT windowsModifiers(Qt::KeyboardModifiers modifiers)
{
    // MOD_NOREPEAT keeps a held key from posting WM_HOTKEY again and again, so one press gives one
    // pressed().
    UINT mask = MOD_NOREPEAT;
    if (modifiers & Qt::ShiftModifier)
        mask |= MOD_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= MOD_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= MOD_ALT;
    if (modifiers & Qt::MetaModifier)
        mask |= MOD_WIN;
    return mask;
}

// RegisterHotKey for the interface thread: Windows posts WM_HOTKEY to its
// message queue, where the toolkit's event dispatcher shows it to native
// event filters.
class WindowsHotkey : public GlobalHotkey, public QAbstractNativeEventFilter
{
public:
    WindowsHotkey() { QCoreApplication::instance()->installNativeEventFilter(this); }

    ~WindowsHotkey() override
    {
        release();
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    std::optional<QString> grab(const settings::Hotkey& hotkey) override
    {
        release();
        const UINT key = virtualKeyOf(hotkey.key);
        if (key == 0)
            return QStringLiteral("Windows has no key %1").arg(hotkey.text());
        // A null window ties the hotkey to this thread's queue; registering the same id twice here
        // would fail, which the release above prevents.
        if (!RegisterHotKey(nullptr, kHotkeyId, windowsModifiers(hotkey.modifiers), key)) {
            const DWORD error = GetLastError();
            if (error == ERROR_HOTKEY_ALREADY_REGISTERED)
                return QStringLiteral("%1 is already taken by another program").arg(hotkey.text());
            // Any other failure carries the GetLastError number in its text.
            return QStringLiteral("Windows refused %1 (error %2)").arg(hotkey.text()).arg(error);
        }
        registered_ = true;
        return std::nullopt;
    }

    void release() override
    {
        if (registered_)
            UnregisterHotKey(nullptr, kHotkeyId);
        registered_ = false;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        // Qt's Windows event dispatcher reports messages under either of these two names, so both
        // are accepted.
        if (!registered_ ||
            (eventType != "windows_dispatcher_MSG" && eventType != "windows_generic_MSG"))
            return false;
        const auto* msg = static_cast<const MSG*>(message);
        // The id check leaves alone hotkeys that other code registered on the same thread.
        if (msg->message != WM_HOTKEY || msg->wParam != kHotkeyId)
            return false;
        emit pressed();
        // Returning true keeps Qt from handling the message any further.
        return true;
    }

private:
    bool registered_ = false;
};

} // namespace

std::unique_ptr<GlobalHotkey> makeGlobalHotkey()
{
    return std::make_unique<WindowsHotkey>();
}

} // namespace kesto
