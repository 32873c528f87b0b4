/*
 * Checks editor windows through two X connections: the windows draw and take events on their own,
 * while a second client inspects their properties and pixels and sends them synthetic clicks. The
 * fixture opens that second client per test, records the windows it makes and closes them
 * afterwards. As the two connections are not ordered with each other, tests sync one before
 * relying on its effect in the other. Expected bar pictures come from the same layout and paint
 * functions the tests call directly, so the pixels compared are exact.
 */
#include "davud/editor_window/window.h"

// GoogleTest before Xlib: Xlib's macros (None, Bool) break its templates.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <thread>

#include "davud/editor_window/bar.h"
#include "davud/editor_window/bar_paint.h"
#include "davud/vst3_host/ffi/ui_loop.h"
#include "x_display.h"

namespace window_test_detail {

using davud_dsp::BarAction;
using davud_dsp::EditorBar;
namespace bar = davud_editor_window::bar;
namespace paint = davud_editor_window::bar_paint;
namespace win = davud_editor_window::window;
using win::HostWindow;

// The entries cover the menu's cases: index 0 is a plain entry, 1 a separator, 2 the entry the
// tests choose and 3 a greyed one. Paste is present but disabled through its flag, so a click on
// it must yield no action.
EditorBar sample_bar() {
  EditorBar b;
  b.label = "Warm Room";
  b.items = {davud_dsp::BarEntry{"Init"}, davud_dsp::BarSeparator{}, davud_dsp::BarEntry{"Warm Room", true, true},
             davud_dsp::BarEntry{"Greyed", false}};
  b.buttons = {"Bypass", "Compare", "Copy", "Paste"};
  b.flags[bar::show_bypass] = true;
  b.flags[bar::can_step] = true;
  b.flags[bar::can_paste] = false;
  b.extra_flag = false;
  return b;
}

// A second client on the same server: it looks at our windows from outside
// and clicks them the way the server would deliver a user's clicks.
class WindowTest : public ::testing::Test {
 protected:
  // The first call to x_server() starts the server, so the check for an empty name has to come
  // before the probe connects.
  void SetUp() override {
    ASSERT_FALSE(davud_vst3_host_testing::x_server().empty()) << "these tests need Xvfb";
    probe_ = XOpenDisplay(davud_vst3_host_testing::x_server().c_str());
    ASSERT_NE(probe_, nullptr);
  }
  // GoogleTest runs this even after a fatal failure in SetUp, so probe_ may still be null here.
  void TearDown() override {
    for (HostWindow w : made_) HostWindow::close(w);
    if (probe_ != nullptr) XCloseDisplay(probe_);
  }

  // Creates a window and remembers it for TearDown. On failure the test is marked failed and gets
  // an empty handle; error() is evaluated only then, since GoogleTest streams the message only for
  // a failed check.
  HostWindow make(double width, double height, std::string_view title = "Test Editor") {
    auto made = HostWindow::create(title, width, height);
    EXPECT_TRUE(made.has_value()) << made.error();
    if (!made) return {};
    made_.push_back(*made);
    return *made;
  }

  // Lets our connection take what the probe sent.
  void settle() {
    // The probe's sync makes the server process the sent events first. Each round then fetches
    // what has reached the windows' connection and handles it; the repeats pick up events caused
    // by the handling itself.
    XSync(probe_, False);
    for (int i = 0; i < 5; ++i) {
      XSync(static_cast<Display*>(win::display()), False);
      win::pump();
    }
  }

  // Coordinates are relative to the target and passed on unchanged, so a negative one stands for a
  // point outside it. The mask must match the type, because the server delivers the event only to
  // clients that selected that mask. Nothing is flushed here; settle() does that.
  void send_button(win::Handle target, int type, int x, int y) {
    XEvent e{};
    e.xbutton.type = type;
    e.xbutton.window = target;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.button = Button1;
    e.xbutton.same_screen = True;
    XSendEvent(probe_, target, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
  }

  void click(win::Handle target, int x, int y) {
    send_button(target, ButtonPress, x, y);
    send_button(target, ButtonRelease, x, y);
    settle();
  }

  // Finds the control by laying out the bar again, so b and width must match what the window
  // shows. For a control at x 100 and 40 wide it clicks x 120. An id absent from the layout clicks
  // nothing.
  void click_control(HostWindow w, const EditorBar& b, int width, int id) {
    for (const auto& c : bar::lay_out(b, width, paint::text_width)) {
      if (c.id == id) click(w.handle, c.x + c.width / 2, c.y + c.height / 2);
    }
  }

  // Plays the window manager's part: a close button arrives as a WM_DELETE_WINDOW message, which
  // leaves the decision to the program. With an empty event mask the server sends it to the client
  // that created the window.
  void press_close_button(HostWindow w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w.handle;
    e.xclient.message_type = XInternAtom(probe_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(probe_, "WM_DELETE_WINDOW", False));
    XSendEvent(probe_, w.handle, False, NoEventMask, &e);
    settle();
  }

  // Reads at most 1024 units of 32 bits, which is 4096 bytes. The count equals the number of bytes
  // only for properties of format 8, such as UTF-8 text. Xlib allocates the data, so it is freed
  // after the copy.
  std::string property_text(win::Handle w, const char* atom) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long rest = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(probe_, w, XInternAtom(probe_, atom, False), 0, 1024, False, AnyPropertyType, &type, &format,
                       &count, &rest, &data);
    std::string out(reinterpret_cast<char*>(data), count);
    if (data != nullptr) XFree(data);
    return out;
  }

  // The bar strip as the server holds it, 0x00RRGGBB.
  std::vector<std::uint32_t> bar_on_screen(HostWindow w, int width) {
    // Without this sync the probe could read the strip before the window's own drawing has reached
    // the server. The window must be mapped, as XGetImage fails on one that is not viewable.
    XSync(static_cast<Display*>(win::display()), False);
    XImage* img = XGetImage(probe_, w.handle, 0, 0, static_cast<unsigned>(width), bar::bar_height, AllPlanes, ZPixmap);
    std::vector<std::uint32_t> px;
    // An empty result differs from every expected strip, so a failed read fails the comparison.
    if (img == nullptr) return px;
    for (int y = 0; y < bar::bar_height; ++y)
      for (int x = 0; x < width; ++x) px.push_back(static_cast<std::uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFF);
    XDestroyImage(img);
    return px;
  }

  // Paints into memory at the same width, in the row by row order that bar_on_screen() uses, so
  // the two vectors compare directly.
  std::vector<std::uint32_t> bar_painted(const EditorBar& b, int width) {
    paint::Canvas canvas(width, bar::bar_height, 0);
    paint::paint_bar(canvas, bar::lay_out(b, width, paint::text_width), std::nullopt);
    return canvas.pixels;
  }

  Display* probe_ = nullptr;
  std::vector<HostWindow> made_;
};

// The size asked for is that of the plugin view; the bar is added on top. A view 200 high gives a
// window of 200 + 34 = 234, with the body starting at y 34.
TEST_F(WindowTest, ViewSizeGivesClientAreaWithTheBarAbove) {
  const HostWindow w = make(300, 200);
  const auto g = win::geometry(w);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 300);
  EXPECT_EQ(g->height, 234);
  EXPECT_EQ(g->body_x, 0);
  EXPECT_EQ(g->body_y, 34);
  EXPECT_EQ(g->body_width, 300);
  EXPECT_EQ(g->body_height, 200);
  // The user cannot resize it: the size hints pin it.
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(probe_, w.handle, &hints, &supplied));
  EXPECT_EQ(hints.min_width, 300);
  EXPECT_EQ(hints.max_width, 300);
  EXPECT_EQ(hints.min_height, 234);
  EXPECT_EQ(hints.max_height, 234);
}

TEST_F(WindowTest, CreatedHiddenShownByRaiseWithItsNamesAndTitle) {
  // The length is spelled out because the literal holds a NUL, at which a plain conversion would
  // stop after "Gain". Four letters, the NUL and " Plug" make 10.
  const HostWindow w = make(120, 80, std::string_view("Gain\0 Plug", 10));
  EXPECT_FALSE(HostWindow::is_visible(w));
  HostWindow::raise(w);
  EXPECT_TRUE(HostWindow::is_visible(w));
  XWindowAttributes attrs{};
  XSync(static_cast<Display*>(win::display()), False);
  ASSERT_TRUE(XGetWindowAttributes(probe_, w.handle, &attrs));
  EXPECT_EQ(attrs.map_state, IsViewable);

  XClassHint hint{};
  ASSERT_TRUE(XGetClassHint(probe_, w.handle, &hint));
  EXPECT_STREQ(hint.res_class, "DavudStudioVst3Editor");
  // XGetClassHint allocates both strings, and hint is reused for the body window below, so they
  // are freed before the second call.
  XFree(hint.res_name);
  XFree(hint.res_class);
  ASSERT_TRUE(XGetClassHint(probe_, HostWindow::parent(w), &hint));
  EXPECT_STREQ(hint.res_class, "DavudStudioVst3Body");
  XFree(hint.res_name);
  XFree(hint.res_class);
  EXPECT_EQ(property_text(w.handle, "_NET_WM_NAME"), "Gain Plug");  // the NUL left out
}

TEST_F(WindowTest, TransientForTheWindowThatHasTheFocus) {
  const Window app = XCreateSimpleWindow(probe_, DefaultRootWindow(probe_), 0, 0, 200, 100, 0, 0, 0);
  XMapWindow(probe_, app);
  XSync(probe_, False);
  // Focus can only go to a viewable window, hence the sync after mapping. The sync that follows
  // puts the focus in place before make() runs on the other connection.
  XSetInputFocus(probe_, app, RevertToParent, CurrentTime);
  XSync(probe_, False);
  const HostWindow w = make(100, 100);
  Window owner = 0;
  ASSERT_TRUE(XGetTransientForHint(probe_, w.handle, &owner));
  EXPECT_EQ(owner, app);
  XDestroyWindow(probe_, app);
}

// The close button only hides: geometry and parent stay valid until close() is called. After that,
// queries on the old handle must answer with nothing, zero or false instead of failing.
TEST_F(WindowTest, CloseButtonHidesTheWindowAndCloseDestroysIt) {
  const HostWindow w = make(200, 100);
  EXPECT_TRUE(davud_vst3_host::ffi::ui_loop::busy());  // the UI loop keeps turning for it
  HostWindow::raise(w);
  press_close_button(w);
  EXPECT_FALSE(HostWindow::is_visible(w));
  EXPECT_TRUE(win::geometry(w).has_value());  // still a window
  EXPECT_NE(HostWindow::parent(w), 0u);
  HostWindow::close(w);
  EXPECT_FALSE(win::geometry(w).has_value());
  EXPECT_EQ(HostWindow::parent(w), 0u);
  EXPECT_FALSE(HostWindow::is_visible(w));
  HostWindow::raise(w);  // a closed window stays closed
  EXPECT_FALSE(HostWindow::is_visible(w));
  // The window is already closed, so TearDown has nothing left to do for it.
  made_.clear();
  EXPECT_FALSE(win::any_window());
}

TEST_F(WindowTest, OffTheMainThreadNothingHappens) {
  const HostWindow w = make(200, 100);
  HostWindow::raise(w);
  std::string error;
  // Both start at values the refused calls must overwrite: a parent left at 1 or a visible left
  // true would fail the checks below.
  win::Handle parent = 1;
  bool visible = true;
  std::thread([&] {
    error = HostWindow::create("x", 10, 10).error();
    parent = HostWindow::parent(w);
    visible = HostWindow::is_visible(w);
    HostWindow::set_bar(w, sample_bar());
    win::resize(w.handle, 400, 400);
    HostWindow::close(w);
    EXPECT_FALSE(win::on_main_thread());
  }).join();
  // The thread has been joined, so its results can be read here. The window must still be visible,
  // 200 wide and without a bar, which shows that close, resize and set_bar had no effect.
  EXPECT_EQ(error, "not on the main thread");
  EXPECT_EQ(parent, 0u);
  EXPECT_FALSE(visible);
  EXPECT_TRUE(HostWindow::is_visible(w));
  EXPECT_EQ(win::geometry(w)->width, 200);
  EXPECT_EQ(bar_on_screen(w, 200), std::vector<std::uint32_t>(200 * bar::bar_height, paint::face_colour));
}

TEST_F(WindowTest, TheBarOnScreenIsTheBarLaidOut) {
  const HostWindow w = make(700, 100);
  HostWindow::raise(w);
  settle();
  // Before any bar is set the strip is plain face colour, so the later match cannot come from a
  // picture that was there already.
  EXPECT_EQ(bar_on_screen(w, 700), std::vector<std::uint32_t>(700 * bar::bar_height, paint::face_colour));
  HostWindow::set_bar(w, sample_bar());
  EXPECT_EQ(bar_on_screen(w, 700), bar_painted(sample_bar(), 700));
  // No bar given never removes the bar shown.
  HostWindow::set_bar(w, std::nullopt);
  EXPECT_EQ(bar_on_screen(w, 700), bar_painted(sample_bar(), 700));
}

TEST_F(WindowTest, AnEqualBarIsNotDrawnAgainAChangedFlagIs) {
  const HostWindow w = make(700, 100);
  HostWindow::raise(w);
  HostWindow::set_bar(w, sample_bar());
  settle();  // mapped and painted before the scribble, which is lost on an unmapped window
  // Scribble over the bar from outside; only a real change repaints it.
  GC gc = XCreateGC(probe_, w.handle, 0, nullptr);
  XSetForeground(probe_, gc, 0xFF0000);
  XFillRectangle(probe_, w.handle, gc, 0, 0, 700, bar::bar_height);
  // Forces the red fill to be done before set_bar() draws on the other connection; otherwise the
  // fill could land last and hide a repaint.
  XSync(probe_, False);
  HostWindow::set_bar(w, sample_bar());
  // Red left in the first pixel shows that the equal bar was skipped. The changed flag below must
  // then repaint the whole strip, not just one control.
  EXPECT_EQ(bar_on_screen(w, 700)[0], 0xFF0000u);
  EditorBar changed = sample_bar();
  changed.flags[bar::bypassed] = true;
  HostWindow::set_bar(w, changed);
  EXPECT_EQ(bar_on_screen(w, 700), bar_painted(changed, 700));
  XFreeGC(probe_, gc);
}

TEST_F(WindowTest, ClicksBecomeActionsInOrderAndAreTakenOnce) {
  const HostWindow w = make(700, 100);
  HostWindow::raise(w);
  const EditorBar b = sample_bar();
  HostWindow::set_bar(w, b);
  click_control(w, b, 700, bar::copy);
  click_control(w, b, 700, bar::paste);  // disabled: no click
  click_control(w, b, 700, bar::next);
  click_control(w, b, 700, bar::bypass);
  using Kind = BarAction::Kind;
  // Four clicks give three actions, in click order: Copy, Next, Bypass. Taking them empties the
  // queue, so the second call finds none.
  EXPECT_EQ(HostWindow::take_bar_actions(w),
            (std::vector<BarAction>{{Kind::Button, std::size_t(bar::BarButton::Copy)},
                                    {Kind::Button, std::size_t(bar::BarButton::Next)},
                                    {Kind::Button, std::size_t(bar::BarButton::Bypass)}}));
  EXPECT_TRUE(HostWindow::take_bar_actions(w).empty());
  // The window never changes a check mark by itself.
  EXPECT_EQ(bar_on_screen(w, 700), bar_painted(b, 700));
}

TEST_F(WindowTest, PressAndReleaseOnDifferentControlsIsNoClick) {
  const HostWindow w = make(700, 100);
  HostWindow::raise(w);
  const EditorBar b = sample_bar();
  HostWindow::set_bar(w, b);
  const auto row = bar::lay_out(b, 700, paint::text_width);
  // Both points lie 3 pixels inside their controls, the press in the first and the release in the
  // second.
  send_button(w.handle, ButtonPress, row[0].x + 3, 10);
  send_button(w.handle, ButtonRelease, row[1].x + 3, 10);
  settle();
  EXPECT_TRUE(HostWindow::take_bar_actions(w).empty());
}

// The menu is a window of its own, present only while open, so its handle is fetched after the
// click that opens it. Separators count in the index: Init is 0, the separator 1 and Warm Room 2.
TEST_F(WindowTest, PresetMenuRecordsTheChosenEntryByIndex) {
  const HostWindow w = make(700, 100);
  HostWindow::raise(w);
  const EditorBar b = sample_bar();
  HostWindow::set_bar(w, b);
  const auto rows = bar::menu_rows(b);

  click_control(w, b, 700, bar::preset);
  const win::Handle menu = win::menu_window();
  ASSERT_NE(menu, 0u);
  click(menu, 30, rows[2].y + 3);  // the third entry
  EXPECT_EQ(win::menu_window(), 0u);
  EXPECT_EQ(HostWindow::take_bar_actions(w), (std::vector<BarAction>{{BarAction::Kind::MenuEntry, 2}}));

  // Greyed entries and separators choose nothing; a click outside dismisses.
  click_control(w, b, 700, bar::preset);
  click(win::menu_window(), 30, rows[3].y + 3);
  click(win::menu_window(), 30, rows[1].y + 2);
  // The menu must survive both dead clicks; had either closed it, the outside click would have no
  // menu to dismiss.
  EXPECT_NE(win::menu_window(), 0u);
  click(win::menu_window(), -5, -5);
  EXPECT_EQ(win::menu_window(), 0u);
  EXPECT_TRUE(HostWindow::take_bar_actions(w).empty());
}

TEST_F(WindowTest, ResizeMovesTheBodyAndKeepsTheExtraButtonRight) {
  const HostWindow w = make(300, 200);
  HostWindow::raise(w);
  EditorBar b = sample_bar();
  b.group = davud_dsp::BarGroup{"Help", true, "hint"};
  HostWindow::set_bar(w, b);
  // Takes the view's size, not the window's: 120 plus the bar's 34 gives the 154 checked below.
  // The bar is not set again, so the resize itself must lay it out and paint it for 900 pixels.
  win::resize(w.handle, 900, 120);
  const auto g = win::geometry(w);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 900);
  EXPECT_EQ(g->height, 154);
  EXPECT_EQ(g->body_y, 34);
  EXPECT_EQ(g->body_width, 900);
  EXPECT_EQ(g->body_height, 120);
  EXPECT_EQ(bar_on_screen(w, 900), bar_painted(b, 900));
  const auto row = bar::lay_out(b, 900, paint::text_width);
  EXPECT_EQ(row.back().id, bar::extra);
  // The extra button is tied to the right edge: were "Help" 24 pixels wide, it would start at 900
  // - 24 - 36 = 840.
  EXPECT_EQ(row.back().x, 900 - paint::text_width("Help") - 36);
}

// Converting a double outside the range of int is undefined in C++, so to_pixels() has to clamp
// first. Fractions are cut off, 12.9 to 12, negative sizes pass through, and NaN becomes 0.
TEST_F(WindowTest, SizesSaturate) {
  struct Case {
    double in;
    int out;
  };
  for (const Case& c : {Case{12.9, 12}, Case{-3.0, -3}, Case{1e12, 2147483647}, Case{-1e12, -2147483648},
                        Case{std::nan(""), 0}}) {
    EXPECT_EQ(win::to_pixels(c.in), c.out) << c.in;
  }
}

}  // namespace window_test_detail
