/*
 * Draws a picture into a pixmap on the X server and makes that pixmap the background of the root
 * window. Rows go from the file through a conversion to the server's pixel layout and out in
 * bands; the pixmap is then kept beyond the connection, named in two root properties, and the one
 * it replaces is freed. Drawing is checked in full before the desktop is touched, so a failure up
 * to that point leaves the old wallpaper standing. Requests are sent in batches of checked cookies
 * and their errors collected afterwards, which saves a round trip for each.
 */
#include "platform/linux/X11RootWallpaper.h"

#include "platform/Bmp24.h"
#include "platform/linux/Xcb.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace tokinoe::platform {

namespace {

using xcb::Connection;
using xcb::Reply;

// The numbers are the protocol's own: "X error 11 in request 53" is BadAlloc from CreatePixmap.
std::string ErrorText(const xcb_generic_error_t& e)
{
    return "X error " + std::to_string(e.error_code) + " in request " +
           std::to_string(e.major_code);
}

// Turns the result of a checked request into a message; empty when it went well.
std::string Check(xcb_connection_t* c, xcb_void_cookie_t cookie)
{
    // Waits until the server has dealt with the request, so an empty result means it was carried
    // out, not merely sent.
    Reply<xcb_generic_error_t> error(xcb_request_check(c, cookie));
    return error ? ErrorText(*error) : std::string();
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    // The 0 creates the atom if it is missing, since these names are about to be written as
    // properties.
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::char_traits<char>::length(name)), name),
        nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The pixmap a root property names, or none.
xcb_pixmap_t PixmapProperty(xcb_connection_t* c, xcb_window_t root, xcb_atom_t atom)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom, XCB_ATOM_PIXMAP, 0, 1), nullptr));
    // Any client can write root properties, so type, format and size must all fit one pixmap id
    // before the value is read.
    if (!reply || reply->type != XCB_ATOM_PIXMAP || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) != 4)
        return XCB_NONE;
    return *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(reply.get()));
}

struct PixelFormat {
    std::uint32_t RedMask, GreenMask, BlueMask;
    bool MsbFirst;
};

// Places an 8-bit channel value into the bits of `mask`: a table of the
// 256 values, made once a picture rather than once a pixel.
struct ChannelTable {
    // Indexed by the 8-bit channel value; each entry is already shifted into place, so a pixel is
    // three lookups joined with OR.
    std::uint32_t Of[256];
    explicit ChannelTable(std::uint32_t mask)
    {
        const int shift = std::countr_zero(mask);
        const int bits = std::popcount(mask);
        for (std::uint32_t value = 0; value < 256; ++value) {
            // Scales to the width of the mask. For 0xF800 (shift 11, 5 bits) 255 becomes 31 and
            // then 0xF800; for a 10-bit mask 255 becomes 1020.
            const std::uint32_t v = bits >= 8 ? value << (bits - 8) : value >> (8 - bits);
            Of[value] = (v << shift) & mask;
        }
    }
};

}  // namespace

// The picture is placed at the top left without scaling: what exceeds the screen is cut off, and
// what it does not cover stays black.
TResult SetX11RootWallpaper(const std::string& file, const std::string& display)
{
    // Read a band at a time below: the picture is never held whole.
    TBmp24Rows image;
    if (TResult open = image.Open(file); !open)
        return open;

    const std::string shownDisplay = display.empty() ? std::string("(default)") : display;
    int screenNumber = 0;
    Connection connection(xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber));
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c))
        return TResult::Failure("cannot connect to the X display " + shownDisplay);

    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return TResult::Failure("the X display " + shownDisplay + " has no screen " +
                                std::to_string(screenNumber));
    const xcb_screen_t& screen = *screens.data;

    const xcb_visualtype_t* visual = nullptr;
    // The break leaves only the inner loop; the test of visual in the outer one ends the search.
    for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem && !visual;
         xcb_depth_next(&depths))
        for (auto v = xcb_depth_visuals_iterator(depths.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen.root_visual) {
                visual = v.data;
                break;
            }
    if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR ||
        (screen.root_depth != 24 && screen.root_depth != 32))
        return TResult::Failure("the X screen is not a 24- or 32-bit true-colour screen");
    // Depth and storage differ: 24-bit pixels may be stored in 24 or 32 bits. The bands below
    // write 4 bytes a pixel, so only 32 fits; 0 means no format was listed for this depth.
    int bitsPerPixel = 0;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == screen.root_depth)
            bitsPerPixel = f.data->bits_per_pixel;
    if (bitsPerPixel != 32)
        return TResult::Failure("the X screen stores " + std::to_string(bitsPerPixel) +
                                " bits per pixel; only 32 are supported");
    const PixelFormat format{visual->red_mask, visual->green_mask, visual->blue_mask,
                             setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST};

    const std::uint16_t screenWidth = screen.width_in_pixels;
    const std::uint16_t screenHeight = screen.height_in_pixels;
    const xcb_window_t root = screen.root;

    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    // Every request here goes in as a checked cookie, so its error waits to be collected by Check
    // below instead of arriving as an event.
    std::vector<xcb_void_cookie_t> cookies;
    cookies.push_back(
        xcb_create_pixmap_checked(c, screen.root_depth, pixmap, root, screenWidth, screenHeight));
    const std::uint32_t black = screen.black_pixel;
    cookies.push_back(xcb_create_gc_checked(c, gc, pixmap, XCB_GC_FOREGROUND, &black));
    const xcb_rectangle_t whole{0, 0, screenWidth, screenHeight};
    // A new pixmap has undefined contents, so it is filled before the picture goes over it.
    cookies.push_back(xcb_poly_fill_rectangle_checked(c, pixmap, gc, 1, &whole));

    // The picture goes in as bands of whole rows, each request below the
    // server's limit (the limit is in 4-byte units; 24 bytes of request head).
    const int width = std::min<int>(image.Width(), screenWidth);
    const int height = std::min<int>(image.Height(), screenHeight);
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    const std::size_t maxRequest = std::size_t{xcb_get_maximum_request_length(c)} * 4;
    // A megabyte a band keeps the converted copy small beside the picture.
    const std::size_t limit = std::min<std::size_t>(maxRequest - 24, std::size_t{1} << 20);
    // At 1920 pixels the stride is 7680, and a limit of 1048576 bytes gives 136 rows; 1080 rows
    // then take seven full bands and one of 128. The inner max avoids dividing by zero, the outer
    // one keeps the loop advancing.
    const int bandRows = static_cast<int>(std::max<std::size_t>(1, limit / std::max<std::size_t>(stride, 1)));
    const ChannelTable red(format.RedMask), green(format.GreenMask), blue(format.BlueMask);
    std::vector<std::uint8_t> band;
    std::vector<std::uint8_t> bgr;
    for (int top = 0; top < height && width > 0; top += bandRows) {
        const int rows = std::min(bandRows, height - top);
        band.resize(stride * static_cast<std::size_t>(rows));
        // Rows are read at the picture's full width even when the screen is narrower; only the
        // first width pixels of each are converted.
        bgr.resize(static_cast<std::size_t>(image.Width()) * 3 * static_cast<std::size_t>(rows));
        if (TResult read = image.Read(top, rows, bgr.data()); !read)
            return read;
        std::uint8_t* out = band.data();
        for (int y = 0; y < rows; ++y) {
            const std::uint8_t* in = bgr.data() + static_cast<std::size_t>(y) * image.Width() * 3;
            for (int x = 0; x < width; ++x, in += 3, out += 4) {
                // The source bytes are in blue, green, red order, so red is at index 2.
                const std::uint32_t p = red.Of[in[2]] | green.Of[in[1]] | blue.Of[in[0]];
                for (int i = 0; i < 4; ++i)
                    out[format.MsbFirst ? 3 - i : i] = static_cast<std::uint8_t>(p >> (8 * i));
            }
        }
        cookies.push_back(xcb_put_image_checked(
            c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<std::uint16_t>(width),
            static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(top), 0,
            screen.root_depth, static_cast<std::uint32_t>(band.size()), band.data()));
    }
    cookies.push_back(xcb_free_gc_checked(c, gc));
    // The first error ends the call. The connection still has the default close-down mode, so the
    // server drops the pixmap when it closes.
    for (const auto cookie : cookies)
        if (std::string error = Check(c, cookie); !error.empty())
            return TResult::Failure("drawing the wallpaper on " + shownDisplay + ": " + error);

    const xcb_atom_t rootPmap = Atom(c, "_XROOTPMAP_ID");
    const xcb_atom_t esetroot = Atom(c, "ESETROOT_PMAP_ID");
    if (rootPmap == XCB_ATOM_NONE || esetroot == XCB_ATOM_NONE)
        return TResult::Failure("cannot name the root pixmap properties on " + shownDisplay);
    // A previous setter's pixmap is ours to free only when both properties
    // name it: that is the mark of a pixmap left behind on purpose.
    const xcb_pixmap_t previous = PixmapProperty(c, root, esetroot);
    const bool freePrevious = previous != XCB_NONE && PixmapProperty(c, root, rootPmap) == previous;

    // From here on the pixmap must stay after we disconnect.
    cookies.clear();
    cookies.push_back(xcb_set_close_down_mode_checked(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT));
    cookies.push_back(xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, root, rootPmap,
                                                  XCB_ATOM_PIXMAP, 32, 1, &pixmap));
    cookies.push_back(xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, root, esetroot,
                                                  XCB_ATOM_PIXMAP, 32, 1, &pixmap));
    cookies.push_back(xcb_change_window_attributes_checked(c, root, XCB_CW_BACK_PIXMAP, &pixmap));
    // Changing the background does not repaint the window; clearing does, and a width and height
    // of 0 reach to its edges.
    cookies.push_back(xcb_clear_area_checked(c, 0, root, 0, 0, 0, 0));
    std::string error;
    // Each cookie is checked even after a failure, but only the first error is kept for the
    // message.
    for (const auto cookie : cookies)
        if (std::string e = Check(c, cookie); !e.empty() && error.empty())
            error = e;
    if (!error.empty()) {
        // Leave nothing behind that no property points to.
        xcb_free_pixmap(c, pixmap);
        xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_DESTROY_ALL);
        // The two requests above are unchecked and nothing waits for them, so they are pushed out
        // before the connection closes.
        xcb_flush(c);
        return TResult::Failure("setting the root window background on " + shownDisplay + ": " +
                                error);
    }
    // Comes last, once the root window has its new background. The comparison matters because
    // killing the owner of our own pixmap would end this connection.
    if (freePrevious && previous != pixmap) {
        // Frees everything the earlier setter's finished connection kept;
        // a pixmap that is already gone only makes the server answer with
        // an error, which changes nothing.
        Reply<xcb_generic_error_t> ignored(xcb_request_check(c, xcb_kill_client_checked(c, previous)));
    }
    return TResult::Success();
}

}  // namespace tokinoe::platform
