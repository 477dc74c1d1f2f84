/*
 * Asks an X server through XCB which monitors it shows and whether a given program has a desktop
 * window there. Both public functions open a connection of their own through Connect and let it go
 * on return, so no state outlives a call. Failures are not reported as errors: an unreachable
 * display or a refused request ends as an empty list, a missing name or false. Requests go out one
 * at a time, each reply awaited before the next, so windows and outputs can vanish in between and
 * a null reply is an ordinary case.
 */
#include "platform/linux/X11Desktop.h"

#include "platform/linux/Xcb.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/randr.h>
#include <xcb/xcb.h>

namespace tokinoe::platform {

namespace {

using xcb::Connection;
using xcb::Reply;

// A connection and the root window of its screen; no connection when the
// display cannot be reached.
struct Server {
    Connection Link;
    xcb_window_t Root = XCB_NONE;
};

// On failure Link is null, which is what callers test. xcb_connect returns an object even when it
// cannot connect, so the error has to be asked for separately.
Server Connect(const std::string& display)
{
    Server s;
    int screenNumber = 0;
    s.Link.reset(xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber));
    if (xcb_connection_has_error(s.Link.get())) {
        s.Link.reset();
        return s;
    }
    // The display string picks the screen: ":0.1" sets screenNumber to 1, and the iterator steps
    // once. Running out of screens counts as no connection.
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(s.Link.get()));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0) {
        s.Link.reset();
        return s;
    }
    s.Root = screens.data->root;
    return s;
}

// The 1 asks only for an atom that already exists, so looking one up adds nothing to the server.
xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::string AtomName(xcb_connection_t* c, xcb_atom_t atom)
{
    Reply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
    if (!reply)
        return {};
    return std::string(xcb_get_atom_name_name(reply.get()),
                       static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
}

// The type property is a list, and the desktop atom may stand anywhere among the 16 entries read.
// A window destroyed since the tree was read gives a null reply, hence false.
bool IsDesktopOf(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type, xcb_atom_t desktop,
                 const std::string& instance)
{
    Reply<xcb_get_property_reply_t> types(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, type, XCB_ATOM_ATOM, 0, 16), nullptr));
    if (!types || types->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(types.get()));
    // The length is in bytes and format 32 means 4 to an atom, so 8 bytes are two atoms.
    const int count = xcb_get_property_value_length(types.get()) / 4;
    bool isDesktop = false;
    for (int i = 0; i < count; ++i)
        isDesktop = isDesktop || atoms[i] == desktop;
    if (!isDesktop)
        return false;
    // WM_CLASS: the instance, a NUL, the class, a NUL.
    Reply<xcb_get_property_reply_t> wmClass(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr));
    if (!wmClass || wmClass->format != 8)
        return false;
    const char* text = static_cast<const char*>(xcb_get_property_value(wmClass.get()));
    const std::string value(text, static_cast<std::size_t>(xcb_get_property_value_length(wmClass.get())));
    // The bytes "a\0B\0" compare as "a"; with no NUL, find gives npos and the whole value is
    // compared.
    return value.substr(0, value.find('\0')) == instance;
}

}  // namespace

std::vector<TX11Monitor> X11Monitors(const std::string& display)
{
    std::vector<TX11Monitor> monitors;
    Server s = Connect(display);
    if (!s.Link)
        return monitors;
    xcb_connection_t* c = s.Link.get();
    Reply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    // Version 1.4 is turned away because the monitor requests came with 1.5; 1.6 or 2.0 would
    // pass.
    if (!version || version->major_version < 1 ||
        (version->major_version == 1 && version->minor_version < 5))
        return monitors;
    Reply<xcb_randr_get_monitors_reply_t> reply(
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, s.Root, 1), nullptr));
    if (!reply)
        return monitors;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
         xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t& info = *it.data;
        TX11Monitor m;
        // The name arrives as an atom and takes a round trip of its own; if that fails the monitor
        // is still listed, with an empty name.
        m.Name = AtomName(c, info.name);
        m.X = info.x;
        m.Y = info.y;
        m.Width = info.width;
        m.Height = info.height;
        const xcb_randr_output_t* outputs = xcb_randr_monitor_info_outputs(it.data);
        for (int i = 0; i < xcb_randr_monitor_info_outputs_length(it.data); ++i) {
            Reply<xcb_randr_get_output_info_reply_t> output(xcb_randr_get_output_info_reply(
                c, xcb_randr_get_output_info(c, outputs[i], XCB_CURRENT_TIME), nullptr));
            // An output that gives no reply loses only its name, so Outputs may end up shorter
            // than the server's list.
            if (!output)
                continue;
            m.Outputs.emplace_back(
                reinterpret_cast<const char*>(xcb_randr_get_output_info_name(output.get())),
                static_cast<std::size_t>(xcb_randr_get_output_info_name_length(output.get())));
        }
        monitors.push_back(std::move(m));
    }
    return monitors;
}

bool HasX11DesktopWindow(const std::string& display, const std::string& instance)
{
    Server s = Connect(display);
    if (!s.Link)
        return false;
    xcb_connection_t* c = s.Link.get();
    const xcb_atom_t type = Atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t desktop = Atom(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
    // An atom nobody has interned cannot be on any window, so None settles the answer without
    // walking the tree.
    if (type == XCB_ATOM_NONE || desktop == XCB_ATOM_NONE)
        return false;
    // Two levels: the top-level windows and the clients inside frames.
    Reply<xcb_query_tree_reply_t> top(xcb_query_tree_reply(c, xcb_query_tree(c, s.Root), nullptr));
    if (!top)
        return false;
    const xcb_window_t* windows = xcb_query_tree_children(top.get());
    for (int i = 0; i < xcb_query_tree_children_length(top.get()); ++i) {
        if (IsDesktopOf(c, windows[i], type, desktop, instance))
            return true;
        Reply<xcb_query_tree_reply_t> inner(
            xcb_query_tree_reply(c, xcb_query_tree(c, windows[i]), nullptr));
        if (!inner)
            continue;
        const xcb_window_t* clients = xcb_query_tree_children(inner.get());
        for (int j = 0; j < xcb_query_tree_children_length(inner.get()); ++j)
            if (IsDesktopOf(c, clients[j], type, desktop, instance))
                return true;
    }
    return false;
}

}  // namespace tokinoe::platform
