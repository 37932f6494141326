/*
 * Talks to the X server over its own connection, as a separate client would. It reads the hints,
 * types, states, parents and positions a window manager reads, asks windows to close, and makes,
 * destroys and watches windows of its own. Each method goes straight to Xlib on the display opened
 * in the constructor without checking it, so ready() must hold first. Calls that change something
 * end in XSync, so the server has handled them before the test starts polling.
 */
#include "tests/platform/AppKitX11/WindowManagerClient.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// XOpenDisplay yields null when the display can't be opened; ready() reports that.
WindowManagerClient::WindowManagerClient(const std::string& display)
    : mDisplay(XOpenDisplay(display.c_str())) {}

WindowManagerClient::~WindowManagerClient() {
    if (mDisplay) XCloseDisplay(mDisplay);
}

std::optional<unsigned long> WindowManagerClient::transientFor(unsigned long window) {
    ::Window owner = 0;
    // A zero status means the window has no WM_TRANSIENT_FOR hint.
    if (!XGetTransientForHint(mDisplay, window, &owner)) return std::nullopt;
    return owner;
}

bool WindowManagerClient::isDialog(unsigned long window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads at most 16 entries of the type list, and only as XA_ATOM; if the read fails, the
    // window counts as no dialog.
    if (XGetWindowProperty(mDisplay, window, XInternAtom(mDisplay, "_NET_WM_WINDOW_TYPE", False), 0, 16,
                           False, XA_ATOM, &type, &format, &count, &after, &data) != Success)
        return false;
    const bool dialog =
        data && count > 0 &&
        reinterpret_cast<Atom*>(data)[0] == XInternAtom(mDisplay, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    // Xlib allocated the property data, and it is freed whether or not it matched.
    if (data) XFree(data);
    return dialog;
}

bool WindowManagerClient::isOverrideRedirect(unsigned long window) {
    XWindowAttributes attributes{};
    // A failed attribute query returns zero, so the window then counts as neither
    // override-redirect nor viewable.
    return XGetWindowAttributes(mDisplay, window, &attributes) && attributes.override_redirect;
}

bool WindowManagerClient::isViewable(unsigned long window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(mDisplay, window, &attributes) && attributes.map_state == IsViewable;
}

bool WindowManagerClient::isFramed(unsigned long window) {
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(mDisplay, window, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    // A managed window is reparented into the window manager's frame, so any parent other than the
    // root means the window is framed.
    return parent != root;
}

std::pair<int, int> WindowManagerClient::position(unsigned long window) {
    int x = 0, y = 0;
    ::Window child = 0;
    // Translating the window's own (0, 0) into root coordinates gives its content's top-left
    // corner on the screen, with the frame excluded.
    XTranslateCoordinates(mDisplay, window, DefaultRootWindow(mDisplay), 0, 0, &x, &y, &child);
    return {x, y};
}

void WindowManagerClient::close(unsigned long window) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(mDisplay, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(mDisplay, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // Sending with no event mask and the window as destination delivers the message to the client
    // that created the window, which is how a window manager asks it to close.
    XSendEvent(mDisplay, window, False, NoEventMask, &e);
    XSync(mDisplay, False);
}

unsigned long WindowManagerClient::createWindow() {
    const ::Window window =
        XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 300, 200, 160, 90, 0, 0, 0xffffff);
    XStoreName(mDisplay, window, "another program");
    XMapWindow(mDisplay, window);
    // The sync makes sure the map request has reached the server, so a window manager can answer
    // it before the test polls.
    XSync(mDisplay, False);
    return window;
}

void WindowManagerClient::destroyWindow(unsigned long window) {
    XDestroyWindow(mDisplay, window);
    XSync(mDisplay, False);
}

std::optional<unsigned long> WindowManagerClient::activeWindow() {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(mDisplay, DefaultRootWindow(mDisplay),
                           XInternAtom(mDisplay, "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) != Success)
        return std::nullopt;
    std::optional<unsigned long> active;
    // The value must be exactly one 32-bit window, and None means no window is active.
    if (data && type == XA_WINDOW && format == 32 && count == 1 &&
        reinterpret_cast<unsigned long*>(data)[0] != None)
        active = reinterpret_cast<unsigned long*>(data)[0];
    if (data) XFree(data);
    return active;
}

bool WindowManagerClient::isKeptAbove(unsigned long window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(mDisplay, window, XInternAtom(mDisplay, "_NET_WM_STATE", False), 0, 32, False,
                           XA_ATOM, &type, &format, &count, &after, &data) != Success)
        return false;
    const Atom above = XInternAtom(mDisplay, "_NET_WM_STATE_ABOVE", False);
    bool kept = false;
    // Any one of up to 32 state atoms equal to ABOVE is enough.
    for (unsigned long i = 0; data && type == XA_ATOM && format == 32 && i < count; ++i)
        kept = kept || reinterpret_cast<Atom*>(data)[i] == above;
    if (data) XFree(data);
    return kept;
}

void WindowManagerClient::listenToRootRequests(bool listen) {
    // Client messages sent to the root for the window manager carry SubstructureNotify in their
    // mask, so selecting it lets this client hear them too.
    XSelectInput(mDisplay, DefaultRootWindow(mDisplay), listen ? SubstructureNotifyMask : NoEventMask);
    XSync(mDisplay, False);
}

std::vector<long> WindowManagerClient::activationRequestSources(unsigned long window) {
    // Every request sent before this round trip has reached this client's queue.
    XSync(mDisplay, False);
    const Atom activate = XInternAtom(mDisplay, "_NET_ACTIVE_WINDOW", False);
    std::vector<long> sources;
    // The whole queue is drained, and any event that is not an activation request for this window
    // is dropped, including the other notifications this mask brings. So each call also clears the
    // backlog before the next one.
    while (XPending(mDisplay) > 0) {
        XEvent event{};
        XNextEvent(mDisplay, &event);
        if (event.type == ClientMessage && event.xclient.message_type == activate &&
            event.xclient.window == window)
            sources.push_back(event.xclient.data.l[0]);
    }
    return sources;
}
