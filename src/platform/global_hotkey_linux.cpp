/*
 * Takes a system-wide key under X11 through xcb. The Qt key and modifiers become an X keysym and
 * modifier mask, the keyboard map gives every keycode that produces the keysym, and a passive grab
 * is asked for on each root window, keycode and lock state. All grab requests go out before any
 * answer is checked, and one refusal undoes every grab that did succeed. Grabbed presses then come
 * through a native event filter that emits pressed() and swallows them; makeGlobalHotkey picks
 * this class when Qt has an X11 connection and otherwise an object that only reports why there is
 * no such key.
 */
#include "platform/global_hotkey.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include <xcb/xcb.h>

namespace kesto {
namespace {

// X11's names for the keys a hotkey may use.
constexpr xcb_keysym_t kNoSymbol = 0;
constexpr xcb_keysym_t kNumLockSymbol = 0xff7f;
constexpr xcb_keysym_t kFirstFunctionKeySymbol = 0xffbe;
// The error the server answers with when the key is held by another client; grab() tells it apart
// from every other error code.
constexpr std::uint8_t kBadAccess = 10;

xcb_keysym_t keysymOf(Qt::Key key)
{
    // Letters map to lowercase keysyms: Key_C gives 'a' + 2, that is 'c'.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<xcb_keysym_t>(key - Qt::Key_A + 'a');
    // Digit keys' Qt values equal their keysyms, so they pass through unchanged.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<xcb_keysym_t>(key);
    // Function keys have consecutive keysyms from F1's, so F5 is kFirstFunctionKeySymbol + 4.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return kFirstFunctionKeySymbol + static_cast<xcb_keysym_t>(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Space:
        return 0x0020;
    case Qt::Key_Tab:
        return 0xff09;
    case Qt::Key_Return:
        return 0xff0d;
    case Qt::Key_Escape:
        return 0xff1b;
    case Qt::Key_Backspace:
        return 0xff08;
    case Qt::Key_Insert:
        return 0xff63;
    case Qt::Key_Delete:
        return 0xffff;
    case Qt::Key_Home:
        return 0xff50;
    case Qt::Key_End:
        return 0xff57;
    case Qt::Key_PageUp:
        return 0xff55;
    case Qt::Key_PageDown:
        return 0xff56;
    case Qt::Key_Left:
        return 0xff51;
    case Qt::Key_Up:
        return 0xff52;
    case Qt::Key_Right:
        return 0xff53;
    case Qt::Key_Down:
        return 0xff54;
    case Qt::Key_Pause:
        return 0xff13;
    // Any other key gets no symbol; keycodesOf then finds no keycode and grab reports that the
    // keyboard has no such key.
    default:
        return kNoSymbol;
    }
}

// Alt is taken as Mod1 and Meta as Mod4; isOurs compares events against these same four bits.
std::uint16_t x11Modifiers(Qt::KeyboardModifiers modifiers)
{
    std::uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

// The X server keeps Ctrl+Alt+F1 to F12 for itself: its keyboard map
// turns them into console switches (XF86Switch_VT_n), which no grab ever
// sees. Shift picks another level of the key and leaves it an ordinary F1.
std::optional<QString> keptByTheServer(const settings::Hotkey& hotkey)
{
    // Example: Ctrl+Alt+F3 is refused here, while Ctrl+Alt+Shift+F3 and Ctrl+Alt+F13 go on to the
    // grab.
    const bool consoleSwitch = hotkey.modifiers.testFlags(Qt::ControlModifier | Qt::AltModifier) &&
                               !hotkey.modifiers.testFlag(Qt::ShiftModifier) &&
                               hotkey.key >= Qt::Key_F1 && hotkey.key <= Qt::Key_F12;
    if (!consoleSwitch)
        return std::nullopt;
    return QStringLiteral("%1 switches to another console under X11 and never reaches a program")
        .arg(hotkey.text());
}

// Owns a reply that xcb allocated with malloc, so it is freed with std::free.
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// A passive grab of the key on every root window, in each state of Caps
// Lock and Num Lock, so the key works whatever the lock lights show.
class X11Hotkey : public GlobalHotkey, public QAbstractNativeEventFilter
{
public:
    explicit X11Hotkey(xcb_connection_t* connection) : connection_(connection)
    {
        // Every screen's root is recorded once, at construction; the grabs and isOurs both use
        // this list.
        for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_)); screens.rem;
             xcb_screen_next(&screens))
            roots_.push_back(screens.data->root);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~X11Hotkey() override
    {
        // The grabs are undone before the filter goes; when the application is already gone there
        // is no filter list to leave.
        release();
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    std::optional<QString> grab(const settings::Hotkey& hotkey) override
    {
        // The earlier grab is dropped first, so a grab that fails leaves no key held at all.
        release();
        if (auto kept = keptByTheServer(hotkey))
            return kept;
        const std::vector<xcb_keycode_t> keycodes = keycodesOf(keysymOf(hotkey.key));
        if (keycodes.empty())
            return QStringLiteral("the keyboard has no key %1").arg(hotkey.text());

        modifiers_ = x11Modifiers(hotkey.modifiers);
        const std::uint16_t numLock = numLockMask();
        // Example: with Num Lock on Mod2 the four states are none, Lock, Mod2 and Mod2|Lock; with
        // no Num Lock key only the first two are grabbed.
        std::vector<std::uint16_t> lockStates{0, XCB_MOD_MASK_LOCK};
        if (numLock != 0)
            lockStates.insert(lockStates.end(),
                              {numLock, std::uint16_t(numLock | XCB_MOD_MASK_LOCK)});

        struct Attempt
        {
            Grab grab;
            xcb_void_cookie_t cookie;
        };
        // Every request is sent before any is checked, so waiting for the server's answers starts
        // only once the whole batch is out.
        std::vector<Attempt> attempts;
        for (const xcb_window_t root : roots_)
            for (const xcb_keycode_t keycode : keycodes)
                for (const std::uint16_t locks : lockStates) {
                    const Grab grab{root, keycode, std::uint16_t(modifiers_ | locks)};
                    attempts.push_back(
                        {grab, xcb_grab_key_checked(connection_, 1, root, grab.modifiers, keycode,
                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
                }
        bool taken = false;
        std::optional<std::uint8_t> otherError;
        // Each attempt is checked, so every error is freed and every accepted grab lands in grabs_
        // for release() to undo.
        for (const Attempt& attempt : attempts) {
            if (xcb_generic_error_t* error = xcb_request_check(connection_, attempt.cookie)) {
                if (error->error_code == kBadAccess)
                    taken = true;
                else
                    otherError = error->error_code;
                std::free(error);
            } else {
                grabs_.push_back(attempt.grab);
            }
        }
        // One refused grab undoes them all, so the key is never held in only some lock states or
        // on only some screens; a BadAccess wins over any other code in the message.
        if (taken || otherError) {
            release();
            if (taken)
                return QStringLiteral("%1 is already taken by another program").arg(hotkey.text());
            return QStringLiteral("the X server refused %1 (error %2)")
                .arg(hotkey.text())
                .arg(*otherError);
        }
        // keycodes_ is filled only on success, and that is what arms nativeEventFilter.
        keycodes_ = keycodes;
        return std::nullopt;
    }

    void release() override
    {
        for (const Grab& grab : grabs_)
            xcb_ungrab_key(connection_, grab.keycode, grab.root, grab.modifiers);
        // The ungrab requests are flushed at once so the server gets them without waiting for some
        // later request.
        if (!grabs_.empty())
            xcb_flush(connection_);
        grabs_.clear();
        // An empty keycodes_ makes nativeEventFilter pass every event on.
        keycodes_.clear();
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (keycodes_.empty() || eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks an event sent by another client; clearing it lets such events compare
        // by type too.
        const std::uint8_t type = event->response_type & 0x7f;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return false;
        const auto* key = static_cast<const xcb_key_press_event_t*>(message);
        if (!isOurs(*key))
            return false;
        // Releases of the key are swallowed as well, but only a press emits pressed().
        if (type == XCB_KEY_PRESS)
            emit pressed();
        // Returning true keeps Qt from handling the key as ordinary input.
        return true;
    }

private:
    struct Grab
    {
        xcb_window_t root;
        xcb_keycode_t keycode;
        std::uint16_t modifiers;
    };

    // Only what the grab delivers to a root window: the same key pressed
    // in the program's own window reaches it as any key does.
    bool isOurs(const xcb_key_press_event_t& key) const
    {
        const std::uint16_t relevant =
            XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
        // Caps Lock and Num Lock bits fall outside the mask, so the key matches in every grabbed
        // lock state; any extra one of the four modifiers makes it not ours.
        if ((key.state & relevant) != modifiers_)
            return false;
        // key.event is the window the event is reported to; only the root windows count.
        if (std::find(roots_.begin(), roots_.end(), key.event) == roots_.end())
            return false;
        return std::find(keycodes_.begin(), keycodes_.end(), key.detail) != keycodes_.end();
    }

    std::vector<xcb_keycode_t> keycodesOf(xcb_keysym_t keysym) const
    {
        std::vector<xcb_keycode_t> keycodes;
        if (keysym == kNoSymbol)
            return keycodes;
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const int first = setup->min_keycode;
        // Example: with keycodes 8 to 255, count is 248 and the request covers all of them.
        const int count = setup->max_keycode - setup->min_keycode + 1;
        ReplyPtr<xcb_get_keyboard_mapping_reply_t> mapping(
            xcb_get_keyboard_mapping_reply(
                connection_,
                xcb_get_keyboard_mapping(connection_, setup->min_keycode, std::uint8_t(count)),
                nullptr),
            &std::free);
        if (!mapping)
            return keycodes;
        // The reply holds perKey symbols for each keycode; a keycode is taken once, at the first
        // column holding the keysym, even when later columns hold it again.
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
        const int perKey = mapping->keysyms_per_keycode;
        for (int code = 0; code < count; ++code)
            for (int column = 0; column < perKey; ++column)
                if (symbols[code * perKey + column] == keysym) {
                    keycodes.push_back(xcb_keycode_t(first + code));
                    break;
                }
        return keycodes;
    }

    // Num Lock sits on whichever modifier the keyboard map puts it.
    std::uint16_t numLockMask() const
    {
        // Num Lock's modifier is the one whose keys include a keycode that produces the Num Lock
        // keysym.
        const std::vector<xcb_keycode_t> numLockKeys = keycodesOf(kNumLockSymbol);
        ReplyPtr<xcb_get_modifier_mapping_reply_t> mapping(
            xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_),
                                           nullptr),
            &std::free);
        if (!mapping || numLockKeys.empty())
            return 0;
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
        const int perModifier = mapping->keycodes_per_modifier;
        // The modifier map's rows are Shift, Lock, Control, then Mod1 to Mod5, so row n is the
        // mask bit 1 << n; Num Lock in row 4 gives 0x10, Mod2.
        for (int modifier = 0; modifier < 8; ++modifier)
            for (int i = 0; i < perModifier; ++i)
                if (std::find(numLockKeys.begin(), numLockKeys.end(),
                              codes[modifier * perModifier + i]) != numLockKeys.end())
                    return std::uint16_t(1u << modifier);
        // Num Lock on no modifier gives 0, and grab then uses only two lock states.
        return 0;
    }

    xcb_connection_t* connection_;
    std::vector<xcb_window_t> roots_;
    // Exactly the grabs the server accepted, so release() undoes no more and no less.
    std::vector<Grab> grabs_;
    std::vector<xcb_keycode_t> keycodes_;
    // The four-modifier mask of the current hotkey, compared against each event in isOurs.
    std::uint16_t modifiers_ = 0;
};

// Wayland, and displays without a desktop, hand programs no system-wide
// keys: say so instead of pretending.
class NoGlobalHotkey : public GlobalHotkey
{
public:
    explicit NoGlobalHotkey(QString reason) : reason_(std::move(reason)) {}

    // Every grab fails with the same reason, and unavailable() gives it before any attempt.
    std::optional<QString> grab(const settings::Hotkey&) override { return reason_; }
    void release() override {}
    std::optional<QString> unavailable() const override { return reason_; }

private:
    QString reason_;
};

} // namespace

std::unique_ptr<GlobalHotkey> makeGlobalHotkey()
{
    const QString platform = QGuiApplication::platformName();
    // An X11 connection decides first; otherwise the platform name only chooses the message.
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        if (xcb_connection_t* connection = x11->connection())
            return std::make_unique<X11Hotkey>(connection);
    if (platform.startsWith(QStringLiteral("wayland")))
        return std::make_unique<NoGlobalHotkey>(
            QStringLiteral("Wayland gives programs no system-wide keys"));
    // Any other platform, such as offscreen, is named in the reason.
    return std::make_unique<NoGlobalHotkey>(
        QStringLiteral("the display (%1) gives programs no system-wide keys").arg(platform));
}

} // namespace kesto
