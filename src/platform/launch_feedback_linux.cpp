#include "platform/launch_feedback.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <xcb/xcb.h>

namespace kesto {
namespace {

constexpr std::uint32_t kFromAnApplication = 1;
// The bytes of text one client message carries.
constexpr int kMessageBytes = 20;

xcb_connection_t* x11Connection()
{
    if (!qGuiApp)
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t intern(xcb_connection_t* connection, const char* name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
            nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The moment of the user's click that began the launch, which launchers
// put at the end of the id ("..._TIME12345678").
std::optional<std::uint32_t> launchTime(const QString& launchId)
{
    static const QRegularExpression time(QStringLiteral("_TIME([0-9]+)$"));
    const auto match = time.match(launchId);
    bool ok = false;
    const std::uint32_t value = match.hasMatch() ? match.captured(1).toUInt(&ok) : 0;
    if (!ok)
        return std::nullopt;
    return value;
}

// A value of a startup message, quoted where it holds what would end it.
QByteArray messageValue(const QString& text)
{
    QByteArray value = text.toUtf8();
    if (!value.contains(' ') && !value.contains('"') && !value.contains('\\'))
        return value;
    value.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + value + '"';
}

std::vector<xcb_window_t> rootWindows(xcb_connection_t* connection)
{
    std::vector<xcb_window_t> roots;
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem;
         xcb_screen_next(&screens))
        roots.push_back(screens.data->root);
    return roots;
}

} // namespace

void answerLaunch(QWindow* window, const QString& launchId)
{
    xcb_connection_t* connection = x11Connection();
    if (!connection || !window || launchId.isEmpty())
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const QByteArray idText = launchId.toUtf8();
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id,
                        intern(connection, "_NET_STARTUP_ID"), intern(connection, "UTF8_STRING"), 8,
                        std::uint32_t(idText.size()), idText.constData());
    // The toolkit asked for the focus with the time of the last event it
    // saw, which may be long before the user's launch: a window manager
    // that keeps programs from stealing the focus would refuse it.
    if (const auto time = launchTime(launchId)) {
        xcb_client_message_event_t activate{};
        activate.response_type = XCB_CLIENT_MESSAGE;
        activate.format = 32;
        activate.window = id;
        activate.type = intern(connection, "_NET_ACTIVE_WINDOW");
        activate.data.data32[0] = kFromAnApplication;
        activate.data.data32[1] = *time;
        for (const xcb_window_t root : rootWindows(connection))
            xcb_send_event(connection, 0, root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                               XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                           reinterpret_cast<const char*>(&activate));
    }
    xcb_flush(connection);
}

// The message "remove: ID=..." in pieces of 20 bytes, its closing zero
// included: the first piece as _NET_STARTUP_INFO_BEGIN, the rest as
// _NET_STARTUP_INFO, to every root window, where the desktop listens.
void endLaunchFeedback(const QString& launchId)
{
    xcb_connection_t* connection = x11Connection();
    if (!connection || launchId.isEmpty())
        return;
    const QByteArray message = "remove: ID=" + messageValue(launchId);
    const xcb_atom_t begin = intern(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = intern(connection, "_NET_STARTUP_INFO");
    for (const xcb_window_t root : rootWindows(connection)) {
        const qsizetype length = message.size() + 1;
        for (qsizetype sent = 0; sent < length; sent += kMessageBytes) {
            xcb_client_message_event_t piece{};
            piece.response_type = XCB_CLIENT_MESSAGE;
            piece.format = 8;
            piece.window = root;
            piece.type = sent == 0 ? begin : more;
            const qsizetype count = std::min<qsizetype>(kMessageBytes, length - sent);
            // The message's own zero ends the last piece; the rest is zero.
            std::memcpy(piece.data.data8, message.constData() + sent,
                        std::size_t(std::min<qsizetype>(count, message.size() - sent)));
            xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                           reinterpret_cast<const char*>(&piece));
        }
    }
    xcb_flush(connection);
}

} // namespace kesto
