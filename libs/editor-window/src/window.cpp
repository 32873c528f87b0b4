/*
 * Runs the plug-in editor windows on X11: a top-level window with a painted button bar above a
 * body for the plug-in, or a plain window without either. One X connection, opened on first need,
 * serves them and is used on the main thread; elsewhere the lookups find no connection and the
 * calls give up, so other threads hand windows over through destroy_later. The caller must run
 * pump regularly, since it destroys the queued windows and then dispatches the waiting events. A
 * click on the bar or in the preset menu becomes an action in the window's record, where it waits
 * until take_bar_actions collects it.
 */
#include "davud/editor_window/window.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>

#include "davud/editor_window/bar.h"
#include "davud/editor_window/bar_paint.h"

namespace davud_editor_window::window {

namespace {

// What the program keeps for one window: untaken clicks, the bar last laid
// out and the body. Per thread; only the main thread's describes live windows.
struct Shown {
  // Appended to by record in click order and emptied by take_bar_actions.
  std::vector<davud_dsp::BarAction> actions;
  // Empty until set_bar first gets a bar; after that it can be replaced but not cleared, because
  // set_bar ignores an empty one.
  std::optional<davud_dsp::EditorBar> bar;
  Handle body = 0;
};

// Thread-local, so no lock is needed, but a record written on one thread is not found from
// another.
std::map<Handle, Shown>& registry() {
  thread_local std::map<Handle, Shown> windows;
  return windows;
}

// Looking up an unknown handle inserts an empty record, so even a read can add one. The reference
// stays valid while other windows are added, and ends when this window's entry is erased.
Shown& shown(Handle window) { return registry()[window]; }

// A window of ours that exists on the server.
struct Live {
  bool plain = false;  // no bar, no body: the plug-in draws into the window itself
  Handle body = 0;
  int width = 0;   // client area, bar included
  int height = 0;
  // Our own record, not the server's: raise sets it and the close button clears it. A window the
  // user minimises still counts as visible, since unmap events are not handled.
  bool visible = false;
  // The last layout. Painting and hit testing both read it, so what is drawn and what can be
  // clicked agree.
  std::vector<bar::Control> controls;
  // Id of the control the left button went down on, kept until that button is released.
  std::optional<int> pressed;
};

// The preset menu while it is open.
struct Menu {
  // A child of the root window that has no entry in the live map, which is why on_event tests for
  // it before looking there.
  Handle popup = 0;
  // The window whose record receives the chosen entry; when it goes away the menu must go first.
  Handle owner = 0;
  int width = 0;
  int height = 0;
  std::vector<bar::MenuRow> rows;
  // Row under the pointer; empty outside the popup and over rows that cannot be chosen.
  std::optional<std::size_t> hover;
};

// Made once by connection() and kept until the process ends.
struct Connection {
  Display* dpy = nullptr;
  int screen = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  Atom wm_protocols = 0;
  Atom wm_delete = 0;
  Atom net_wm_name = 0;
  Atom utf8_string = 0;
  std::map<Handle, Live> live;
  // One slot for all windows, so opening a menu for one window closes that of another.
  std::optional<Menu> menu;
};

// Null until the connection is open. The error handler uses it to recognise our own errors, and
// pump and any_window use it to avoid opening a connection just to find nothing.
Display* our_display = nullptr;

// Windows to destroy on the main thread's next pump.
std::mutex doomed_mutex;
// Guarded by doomed_mutex, as destroy_later may add to it from another thread.
std::vector<Handle> doomed;
XErrorHandler previous_handler = nullptr;
XErrorHandler xlib_handler = nullptr;  // Xlib's own, which ends the process
// Keeps the latest error code until someone zeroes it. X reports errors asynchronously, so a check
// means something only after XSync has brought in the replies.
int last_error = 0;

// Errors on our own connection are noted, never fatal; other connections'
// errors go on to the handler that was there before, unless that is Xlib's
// own: a plug-in's toolkit with a connection of its own (which often installs
// no handler inside a host) must not end the program with a harmless error.
int on_x_error(Display* dpy, XErrorEvent* event) {
  if (dpy == our_display) {
    last_error = event->error_code;
    return 0;
  }
  if (previous_handler == nullptr || previous_handler == xlib_handler) return 0;
  return previous_handler(dpy, event);
}

// Opened once, on the main thread's first need; a failure is not retried.
Connection* connection() {
  // The static's initialiser runs once and its result is kept, null included. Callers must already
  // be on the main thread, because the display is then used without locking.
  static Connection* conn = [] () -> Connection* {
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) return nullptr;
    auto* c = new Connection();
    c->dpy = dpy;
    c->screen = DefaultScreen(dpy);
    c->visual = DefaultVisual(dpy, c->screen);
    c->depth = DefaultDepth(dpy, c->screen);
    // A graphics context fits drawables of the same depth as the window it was made for. Our
    // windows copy their depth from the root, so this one serves them all.
    c->gc = XCreateGC(dpy, RootWindow(dpy, c->screen), 0, nullptr);
    c->wm_protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    c->wm_delete = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    c->net_wm_name = XInternAtom(dpy, "_NET_WM_NAME", False);
    c->utf8_string = XInternAtom(dpy, "UTF8_STRING", False);
    our_display = dpy;
    // Setting none installs Xlib's own handler, which the next call returns.
    previous_handler = XSetErrorHandler(nullptr);
    xlib_handler = XSetErrorHandler(on_x_error);
    return c;
  }();
  return conn;
}

// Accepts a null connection, so callers can pass main_connection() straight in and test one
// result. The pointer refers into the map and dies when the window's entry is erased.
Live* live(Connection* c, Handle window) {
  if (c == nullptr || window == 0) return nullptr;
  auto it = c->live.find(window);
  return it == c->live.end() ? nullptr : &it->second;
}

Connection* main_connection() { return on_main_thread() ? connection() : nullptr; }

// The top-level window that holds the input focus, for the transient hint.
Window active_window(Connection* c) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(c->dpy, &focus, &revert);
  // PointerRoot is a special value meaning that focus follows the pointer; like None, it names no
  // window to climb from.
  if (focus == None || focus == PointerRoot) return 0;
  const Window root = RootWindow(c->dpy, c->screen);
  // Climb to the child of the root: the window the window manager knows.
  for (Window w = focus; w != 0 && w != root;) {
    Window r = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(c->dpy, w, &r, &parent, &children, &count) == 0) return 0;
    // Xlib allocates the child list on each query and the caller has to free it, though just the
    // parent is wanted here.
    if (children != nullptr) XFree(children);
    if (parent == root) return w;
    w = parent;
  }
  return 0;
}

// The title without NULs (X text ends at one).
std::string clean_title(std::string_view title) {
  std::string out;
  for (char ch : title)
    if (ch != '\0') out.push_back(ch);
  return out;
}

// Equal minimum and maximum sizes tell the window manager that the user may not resize the window.
// Callers that change the size set the hints before resizing, so that the new size is not held to
// the old limits.
void fix_size(Connection* c, Handle window, int width, int height) {
  XSizeHints hints{};
  hints.flags = PMinSize | PMaxSize;
  hints.min_width = hints.max_width = std::max(width, 1);
  hints.min_height = hints.max_height = std::max(height, 1);
  XSetWMNormalHints(c->dpy, window, &hints);
}

// Copies a finished canvas to the window's top-left corner. The pixels are 32-bit values for a
// true-colour display, so at depths below 24 nothing is drawn. The zero for bytes per line lets
// Xlib work it out from the width, for example 100 pixels give 400 bytes.
void put_pixels(Connection* c, Handle target, const bar_paint::Canvas& canvas) {
  if (canvas.width <= 0 || canvas.height <= 0 || c->depth < 24) return;
  XImage* image = XCreateImage(c->dpy, c->visual, static_cast<unsigned>(c->depth), ZPixmap, 0,
                               reinterpret_cast<char*>(const_cast<std::uint32_t*>(canvas.pixels.data())),
                               static_cast<unsigned>(canvas.width), static_cast<unsigned>(canvas.height), 32, 0);
  if (image == nullptr) return;
  XPutImage(c->dpy, target, c->gc, image, 0, 0, 0, 0, static_cast<unsigned>(canvas.width),
            static_cast<unsigned>(canvas.height));
  image->data = nullptr;  // the canvas owns the pixels
  XDestroyImage(image);
}

// Labels in the server's own font, when the bar font could not be loaded.
void server_labels(Connection* c, Handle target, const std::vector<bar::Control>& controls) {
  for (const bar::Control& ctl : controls) {
    XSetForeground(c->dpy, c->gc, ctl.enabled ? bar_paint::text_colour : bar_paint::disabled_text_colour);
    XDrawString(c->dpy, target, c->gc, ctl.x + 6, ctl.y + 16, ctl.label.data(), static_cast<int>(ctl.label.size()));
  }
}

// Redraws the whole bar in memory and sends it in one piece, so no half-drawn state shows. Plain
// windows are skipped because their whole area is the plug-in's.
void paint_bar(Connection* c, Handle window, const Live& l) {
  if (l.plain) return;
  bar_paint::Canvas canvas(l.width, bar::bar_height, bar_paint::face_colour);
  bar_paint::paint_bar(canvas, l.controls, l.pressed);
  put_pixels(c, window, canvas);
  if (!bar_paint::font_loaded()) server_labels(c, window, l.controls);
  XFlush(c->dpy);
}

void paint_menu(Connection* c, const Menu& m) {
  bar_paint::Canvas canvas(m.width, m.height, bar_paint::menu_colour);
  bar_paint::paint_menu(canvas, m.rows, m.hover);
  put_pixels(c, m.popup, canvas);
  XFlush(c->dpy);
}

// Rebuilds the controls from the recorded bar and paints them. It reads the width from the live
// entry, so a resize must store the new width first. Without a bar the list is empty and a blank
// face is painted.
void lay_out(Connection* c, Handle window, Live& l) {
  const Shown& s = shown(window);
  l.controls = s.bar ? bar::lay_out(*s.bar, l.width, bar_paint::text_width) : std::vector<bar::Control>{};
  paint_bar(c, window, l);
}

// Commands with no action of their own, such as the preset button's, are dropped here.
void record(Handle window, int command) {
  if (auto action = bar::action_for(command)) shown(window).actions.push_back(*action);
}

// Does nothing when no menu is open. Resetting the slot destroys the Menu, so references into it
// are dead afterwards; copy what is still needed before calling.
void close_menu(Connection* c) {
  if (!c->menu) return;
  XUngrabPointer(c->dpy, CurrentTime);
  XDestroyWindow(c->dpy, c->menu->popup);
  c->menu.reset();
  XFlush(c->dpy);
}

void open_menu(Connection* c, Handle window, const Live& l) {
  close_menu(c);
  Menu m;
  m.owner = window;
  const Shown& s = shown(window);
  if (s.bar) m.rows = bar::menu_rows(*s.bar);
  m.width = bar::menu_width(m.rows, bar_paint::text_width);
  // Starts at 2 so that a bar without entries still gives a window the server accepts. Otherwise
  // the lowest row edge decides: rows ending at 20 and 45 give 45.
  m.height = 2;
  for (const bar::MenuRow& row : m.rows) m.height = std::max(m.height, row.y + row.height);
  // Below the preset button's bottom-left corner (the window's when absent).
  int x = 0;
  int y = l.height;
  for (const bar::Control& ctl : l.controls) {
    if (ctl.id == bar::preset) {
      x = ctl.x;
      y = ctl.y + ctl.height;
    }
  }
  int root_x = 0;
  int root_y = 0;
  Window child = 0;
  // The popup is a child of the root, so the position inside our window has to be turned into root
  // coordinates.
  XTranslateCoordinates(c->dpy, window, RootWindow(c->dpy, c->screen), x, y, &root_x, &root_y, &child);
  XSetWindowAttributes attrs{};
  // Keeps the window manager from placing or decorating the popup; it appears exactly where it is
  // put.
  attrs.override_redirect = True;
  attrs.background_pixel = bar_paint::menu_colour;
  attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
  m.popup = XCreateWindow(c->dpy, RootWindow(c->dpy, c->screen), root_x, root_y, static_cast<unsigned>(m.width),
                          static_cast<unsigned>(m.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel | CWEventMask, &attrs);
  XSetTransientForHint(c->dpy, m.popup, window);
  XMapRaised(c->dpy, m.popup);
  // With the grab, presses outside the popup also reach it, in popup coordinates, which is how
  // on_menu_event sees a click elsewhere. The popup is mapped first because a grab on a window
  // that is not viewable fails.
  XGrabPointer(c->dpy, m.popup, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
               GrabModeAsync, None, None, CurrentTime);
  // The local m is moved from here, so painting has to use the stored copy.
  c->menu = std::move(m);
  paint_menu(c, *c->menu);
}

void click(Connection* c, Handle window, Live& l, int id) {
  if (id == bar::preset) {
    open_menu(c, window, l);
    return;
  }
  record(window, id);
}

// Called just while a menu is open; the dereference below depends on it.
void on_menu_event(Connection* c, const XEvent& event) {
  Menu& m = *c->menu;
  const auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < m.width && y < m.height; };
  switch (event.type) {
    // Exposures come in runs and count tells how many follow. The whole menu is redrawn, so once,
    // at the last one, is enough.
    case Expose:
      if (event.xexpose.count == 0) paint_menu(c, m);
      break;
    case MotionNotify: {
      const auto hover = inside(event.xmotion.x, event.xmotion.y) ? bar::menu_row_at(m.rows, event.xmotion.y)
                                                                  : std::nullopt;
      // Pointer motion arrives in quick succession; repainting is limited to a change of row.
      if (hover != m.hover) {
        m.hover = hover;
        paint_menu(c, m);
      }
      break;
    }
    case ButtonPress:
      if (!inside(event.xbutton.x, event.xbutton.y)) close_menu(c);  // dismissed: nothing recorded
      break;
    case ButtonRelease:
      // The choice is made on release. A release outside, on a separator or on a greyed row leaves
      // the menu open.
      if (inside(event.xbutton.x, event.xbutton.y)) {
        if (auto row = bar::menu_row_at(m.rows, event.xbutton.y)) {
          // Copied out because close_menu destroys the Menu that m refers to; row is a separate
          // copy and survives.
          const Handle owner = m.owner;
          close_menu(c);
          // Row numbers count separators too, so row 2 becomes first_menu_command + 2 whatever
          // kind of rows lie above it.
          record(owner, bar::first_menu_command + static_cast<int>(*row));
        }
      }
      break;
    default:
      break;
  }
}

void on_event(Connection* c, const XEvent& event) {
  if (c->menu && event.xany.window == c->menu->popup) {
    on_menu_event(c, event);
    return;
  }
  const Handle window = event.xany.window;
  Live* l = live(c, window);
  // Events can still be queued for a window that has been destroyed; without an entry they are
  // dropped.
  if (l == nullptr) return;
  switch (event.type) {
    case ClientMessage:
      // The close button hides; the editor link notices on its next idle.
      if (event.xclient.message_type == c->wm_protocols &&
          static_cast<Atom>(event.xclient.data.l[0]) == c->wm_delete) {
        // Unmapped, not destroyed: the body and all it holds survive, exists stays true and raise
        // can show the window again.
        XUnmapWindow(c->dpy, window);
        l->visible = false;
        XFlush(c->dpy);
      }
      break;
    case Expose:
      if (event.xexpose.count == 0) paint_bar(c, window, *l);
      break;
    case ButtonPress:
      if (c->menu) close_menu(c);
      if (event.xbutton.button == Button1) {
        // Empty over gaps and disabled controls, so those never look pressed and their release
        // does nothing.
        l->pressed = bar::control_at(l->controls, event.xbutton.x, event.xbutton.y);
        if (l->pressed) paint_bar(c, window, *l);
      }
      break;
    case ButtonRelease:
      if (event.xbutton.button == Button1 && l->pressed) {
        // Taken before the reset, since the button is painted as released before its click is
        // acted on.
        const int id = *l->pressed;
        l->pressed.reset();
        paint_bar(c, window, *l);
        // Dragging off the control before letting go cancels the click.
        if (bar::control_at(l->controls, event.xbutton.x, event.xbutton.y) == id) click(c, window, *l, id);
      }
      break;
    case DestroyNotify:
      if (event.xdestroywindow.window == window) {
        if (c->menu && c->menu->owner == window) close_menu(c);
        // Reached when the window ends by other means than our own calls, which erase the entry
        // themselves. l is dead after this line.
        c->live.erase(window);
      }
      break;
    default:
      break;
  }
}

}  // namespace

// On Linux the first thread's id equals the process id, and other threads have ids of their own.
bool on_main_thread() { return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid(); }

// Fractions are cut toward zero, so 600.9 gives 600 and -3.5 gives -3. Values beyond int are held
// at its limits because converting them directly is undefined behaviour, and NaN gives 0.
int to_pixels(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

void set_transport_key(std::function<void()> callback) { callback = nullptr; }

// The first call may open the connection. Null off the main thread or when no display could be
// opened.
void* display() {
  Connection* c = main_connection();
  return c != nullptr ? c->dpy : nullptr;
}

namespace {

// The top-level window both kinds share: hidden, transient for the active
// window, fixed in size, closing by its close button only hides it.
std::expected<Window, std::string> make_top(Connection* c, std::string_view title, int client_width,
                                            int client_height, const char* wm_class, bool face_background) {
  // The server refuses a zero size and X coordinates are 16-bit, so 0 becomes 1 and 40000 becomes
  // 32767.
  const auto side = [](int v) { return static_cast<unsigned>(std::clamp(v, 1, 32767)); };
  last_error = 0;
  const Window owner = active_window(c);
  XSetWindowAttributes attrs{};
  attrs.background_pixel = bar_paint::face_colour;
  attrs.background_pixmap = None;
  attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
  // Either the server fills exposed areas with the bar's face colour, or, with no background at
  // all, it leaves them alone so that it does not wipe what a plug-in has drawn.
  const unsigned long mask = (face_background ? CWBackPixel : CWBackPixmap) | CWEventMask;
  const Window top = XCreateWindow(c->dpy, RootWindow(c->dpy, c->screen), 0, 0, side(client_width),
                                   side(client_height), 0, CopyFromParent, InputOutput, CopyFromParent, mask, &attrs);
  // XCreateWindow returns an id before the server has answered. The sync forces any error into
  // last_error, where the next line can see it.
  XSync(c->dpy, False);
  if (top == 0 || last_error != 0) return std::unexpected(std::string("cannot create the editor window"));

  const std::string name = clean_title(title);
  XStoreName(c->dpy, top, name.c_str());
  // The same title again, marked as UTF-8, for window managers that read this property rather than
  // the older name.
  XChangeProperty(c->dpy, top, c->net_wm_name, c->utf8_string, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(name.data()), static_cast<int>(name.size()));
  XClassHint class_hint{};
  // XClassHint wants writable characters, so the names are copied into strings that live until the
  // call is done.
  std::string res_name = "davud-studio";
  std::string res_class = wm_class;
  class_hint.res_name = res_name.data();
  class_hint.res_class = res_class.data();
  XSetClassHint(c->dpy, top, &class_hint);
  // Having agreed to this protocol, we get a message when the close button is pressed; without it
  // a window manager may cut off the whole connection.
  Atom protocols[] = {c->wm_delete};
  XSetWMProtocols(c->dpy, top, protocols, 1);
  fix_size(c, top, client_width, client_height);
  if (owner != 0) XSetTransientForHint(c->dpy, top, owner);
  return top;
}

}  // namespace

// Makes the top-level window and then the body inside it. Neither record is written until both
// exist, so a failure leaves nothing behind. The window starts hidden and raise shows it.
std::expected<HostWindow, std::string> HostWindow::create(std::string_view title, double width, double height) {
  if (!on_main_thread()) return std::unexpected(std::string("not on the main thread"));
  Connection* c = connection();
  if (c == nullptr) return std::unexpected(std::string("cannot register the editor window class"));
  const int client_width = to_pixels(width);
  // Added while still a double, so a huge height is clamped by to_pixels instead of overflowing an
  // int.
  const int client_height = to_pixels(height + bar::bar_height);
  const int body_height = to_pixels(height);
  // X has no empty windows: the server gets at least one pixel each way.
  const auto side = [](int v) { return static_cast<unsigned>(std::clamp(v, 1, 32767)); };

  auto made = make_top(c, title, client_width, client_height, top_class, true);
  if (!made) return std::unexpected(made.error());
  const Window top = *made;

  XSetWindowAttributes body_attrs{};
  body_attrs.background_pixmap = None;  // the plug-in paints
  const Window body = XCreateWindow(c->dpy, top, 0, bar::bar_height, side(client_width), side(body_height), 0,
                                    CopyFromParent, InputOutput, CopyFromParent, CWBackPixmap, &body_attrs);
  // last_error was zero when make_top checked it, so a value now comes from the requests sent
  // since, those for the title and hints included.
  XSync(c->dpy, False);
  if (body == 0 || last_error != 0) {
    XDestroyWindow(c->dpy, top);
    XFlush(c->dpy);
    return std::unexpected(std::string("cannot create the editor window"));
  }
  XClassHint body_hint{};
  std::string res_name = "davud-studio";
  std::string body_res_class = body_class;
  body_hint.res_name = res_name.data();
  body_hint.res_class = body_res_class.data();
  XSetClassHint(c->dpy, body, &body_hint);
  // Mapped inside a hidden parent, the body stays unseen until the top-level window is raised.
  XMapWindow(c->dpy, body);
  XFlush(c->dpy);

  shown(top).body = body;
  c->live[top] = Live{.body = body, .width = client_width, .height = client_height};
  return HostWindow{top};
}

// Being off the main thread and having no display give the same error here. No Shown record is
// made, as there is neither bar nor body to remember.
std::expected<Handle, std::string> create_plain(std::string_view title, double width, double height,
                                                const char* wm_class) {
  Connection* c = main_connection();
  if (c == nullptr) return std::unexpected(std::string("cannot register the editor window class"));
  const int client_width = to_pixels(width);
  const int client_height = to_pixels(height);
  auto made = make_top(c, title, client_width, client_height, wm_class, false);
  if (!made) return std::unexpected(made.error());
  XFlush(c->dpy);
  c->live[*made] = Live{.plain = true, .width = client_width, .height = client_height};
  return *made;
}

void resize_plain(Handle window, double width, double height) {
  Connection* c = main_connection();
  Live* l = live(c, window);
  if (l == nullptr || !l->plain) return;
  const auto side = [](int v) { return static_cast<unsigned>(std::clamp(v, 1, 32767)); };
  // The converted size is stored as it is, while the server gets it clamped: a width of 0 is
  // recorded as 0 and shown as 1.
  l->width = to_pixels(width);
  l->height = to_pixels(height);
  fix_size(c, window, l->width, l->height);
  XResizeWindow(c->dpy, window, side(l->width), side(l->height));
  XFlush(c->dpy);
}

// Takes both kinds of window. An unknown handle is ignored, so a second call does nothing. The
// Shown record is left alone; pump erases it before calling here.
void destroy(Handle window) {
  Connection* c = main_connection();
  if (live(c, window) == nullptr) return;
  if (c->menu && c->menu->owner == window) close_menu(c);
  XDestroyWindow(c->dpy, window);
  c->live.erase(window);
  XFlush(c->dpy);
}

// Touches nothing but the queue, so it may be called from any thread. The window lives on until
// the next pump, and a handle queued twice is destroyed once.
void destroy_later(Handle window) {
  if (window == 0) return;
  const std::lock_guard lock(doomed_mutex);
  doomed.push_back(window);
}

bool exists(Handle window) { return live(main_connection(), window) != nullptr; }

// Asks the server, so it gives the real size, which may differ from the one requested.
std::optional<std::pair<int, int>> client_size(Handle window) {
  Connection* c = main_connection();
  if (live(c, window) == nullptr) return std::nullopt;
  XWindowAttributes attrs{};
  if (XGetWindowAttributes(c->dpy, window, &attrs) == 0) return std::nullopt;
  return std::pair{attrs.width, attrs.height};
}

void HostWindow::close(HostWindow window) {
  // Done before the liveness test so that the record and its untaken clicks go even if the window
  // is already gone.
  registry().erase(window.handle);
  Connection* c = main_connection();
  if (live(c, window.handle) == nullptr) return;
  if (c->menu && c->menu->owner == window.handle) close_menu(c);
  XDestroyWindow(c->dpy, window.handle);
  c->live.erase(window.handle);
  XFlush(c->dpy);
}

void HostWindow::raise(HostWindow window) {
  Connection* c = main_connection();
  Live* l = live(c, window.handle);
  if (l == nullptr) return;
  XMapRaised(c->dpy, window.handle);
  l->visible = true;
  XFlush(c->dpy);
}

// The handle a plug-in is to draw into. Zero once the window is gone, even if a record still names
// a body.
Handle HostWindow::parent(HostWindow window) {
  Connection* c = main_connection();
  const Handle body = shown(window.handle).body;
  return live(c, window.handle) != nullptr ? body : 0;
}

bool HostWindow::is_visible(HostWindow window) {
  const Live* l = live(main_connection(), window.handle);
  return l != nullptr && l->visible;
}

void HostWindow::set_bar(HostWindow window, const std::optional<davud_dsp::EditorBar>& bar) {
  Connection* c = main_connection();
  Live* l = live(c, window.handle);
  if (l == nullptr || !bar) return;
  Shown& s = shown(window.handle);
  // This also lets a caller pass the bar on each idle without flicker.
  if (s.bar == bar) return;  // nothing changed, nothing redrawn
  s.bar = bar;
  lay_out(c, window.handle, *l);
}

// Hands over the list and leaves an empty one, so each click is delivered once.
std::vector<davud_dsp::BarAction> HostWindow::take_bar_actions(HostWindow window) {
  return std::exchange(shown(window.handle).actions, {});
}

void resize(Handle window, double width, double height) {
  Connection* c = main_connection();
  Live* l = live(c, window);
  if (l == nullptr || l->plain) return;
  const int client_width = to_pixels(width);
  const int client_height = to_pixels(height + bar::bar_height);
  const auto side = [](int v) { return static_cast<unsigned>(std::clamp(v, 1, 32767)); };
  fix_size(c, window, client_width, client_height);
  XResizeWindow(c->dpy, window, side(client_width), side(client_height));
  // A child does not follow its parent's size, so the body is sized separately, with its height
  // counted without the bar.
  XMoveResizeWindow(c->dpy, l->body, 0, bar::bar_height, side(client_width), side(to_pixels(height)));
  // Stored before the layout below, which places the controls by this width.
  l->width = client_width;
  l->height = client_height;
  // The extra button keeps to the right edge.
  if (shown(window).bar) {
    lay_out(c, window, *l);
  } else {
    paint_bar(c, window, *l);
  }
  XFlush(c->dpy);
}

void pump() {
  // No editor window was ever made: nothing to open a connection for.
  if (our_display == nullptr || !on_main_thread()) return;
  Connection* c = connection();
  if (c == nullptr) return;
  std::vector<Handle> ending;
  {
    const std::lock_guard lock(doomed_mutex);
    // Swapped out under the lock and handled after it, so a thread in destroy_later does not wait
    // for X calls.
    ending.swap(doomed);
  }
  // Done before the events are read, so that what is still queued for these windows finds no entry
  // and is dropped.
  for (Handle w : ending) {
    registry().erase(w);
    destroy(w);
  }
  // XNextEvent blocks on an empty queue; asking XPending first keeps pump from waiting.
  while (XPending(c->dpy) > 0) {
    XEvent event;
    XNextEvent(c->dpy, &event);
    on_event(c, event);
  }
}

// Hidden windows count, and so do those queued for destruction but not yet pumped.
bool any_window() {
  if (our_display == nullptr || !on_main_thread()) return false;
  Connection* c = connection();
  return c != nullptr && !c->live.empty();
}

Handle menu_window() {
  Connection* c = main_connection();
  return c != nullptr && c->menu ? c->menu->popup : 0;
}

// Both sizes come from the server. The body's position is relative to the top-level window, so its
// y is the height of the bar above it.
std::optional<Geometry> geometry(HostWindow window) {
  Connection* c = main_connection();
  const Live* l = live(c, window.handle);
  if (l == nullptr) return std::nullopt;
  XWindowAttributes top{};
  XWindowAttributes body{};
  if (XGetWindowAttributes(c->dpy, window.handle, &top) == 0) return std::nullopt;
  if (XGetWindowAttributes(c->dpy, l->body, &body) == 0) return std::nullopt;
  return Geometry{top.width, top.height, body.x, body.y, body.width, body.height};
}

}  // namespace davud_editor_window::window
