/*
 * Runs the editor link against a real X server with a fake controller and view in place of a
 * plug-in. The controller's script sets how the view answers, and its record shows which calls
 * arrived. A second X connection looks at the windows from outside, so what the tests see is the
 * server's state and not the link's own idea of it. Since the two connections are not ordered with
 * each other, they have to be synced before a result is read.
 */
#include "davud/vst3_host/editor_link.h"

// GoogleTest before Xlib: Xlib's macros (None, Bool) break its templates.
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <unistd.h>

#include <thread>

#include "davud/editor_window/bar.h"
#include "davud/editor_window/bar_paint.h"
#include "davud/vst3_host/ffi/plug_frame.h"
#include "davud/vst3_host/ffi/ui_loop.h"
#include "davud/editor_window/window.h"
#include "fake_view.h"
#include "x_display.h"

namespace editor_link_test_detail {

using namespace Steinberg;
using davud_vst3_host::ffi::ComRef;
using davud_vst3_host::ffi::editor::EditorLink;
using davud_vst3_host::ffi::editor::PlugFrame;
namespace win = davud_editor_window::window;
namespace ui_loop = davud_vst3_host::ffi::ui_loop;

class EditorLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(davud_vst3_host_testing::x_server().empty()) << "these tests need Xvfb";
    probe_ = XOpenDisplay(davud_vst3_host_testing::x_server().c_str());
    ASSERT_NE(probe_, nullptr);
    // The component is left empty; these tests need the controller alone.
    link_ = std::make_shared<EditorLink>(ComRef<Vst::IComponent>(), ComRef<Vst::IEditController>::share(&controller_));
  }
  void TearDown() override {
    link_->close();
    if (probe_ != nullptr) XCloseDisplay(probe_);
  }

  // Brings events sent by the probe to the link and lets it act on them. The first sync makes the
  // server take what was sent, the second fetches it on the link's connection, and pump handles
  // it. Several rounds are made because handling one event can cause others.
  void settle() {
    XSync(probe_, False);
    for (int i = 0; i < 5; ++i) {
      if (auto* d = static_cast<Display*>(win::display())) XSync(d, False);
      ui_loop::pump();
    }
  }

  // The top-level editor window around the body the view attached to.
  win::HostWindow window() {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // Depends on the parent id the fake view noted when it was attached; without one there is no
    // window to look for.
    if (controller_.record.parent == 0 ||
        XQueryTree(probe_, controller_.record.parent, &root, &parent, &children, &count) == 0) {
      return {};
    }
    // Xlib allocates the child list even though only the parent is wanted.
    if (children != nullptr) XFree(children);
    return win::HostWindow{parent};
  }

  // Editor windows on the server, found by their class.
  int editor_windows() {
    // Pushes window changes still buffered on the link's connection to the server; the probe would
    // otherwise count an old state.
    if (auto* d = static_cast<Display*>(win::display())) XSync(d, False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // Looks at direct children of the root, so it relies on no window manager putting frames
    // around the windows.
    XQueryTree(probe_, DefaultRootWindow(probe_), &root, &parent, &children, &count);
    int found = 0;
    for (unsigned i = 0; i < count; ++i) {
      XClassHint hint{};
      if (XGetClassHint(probe_, children[i], &hint)) {
        found += std::string_view(hint.res_class) == win::top_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
      }
    }
    if (children != nullptr) XFree(children);
    return found;
  }

  // Sends the message a window manager sends for its close button. This asks the window to close
  // and does not destroy it, so the link's own handling is what gets tested.
  void press_close_button(win::HostWindow w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w.handle;
    e.xclient.message_type = XInternAtom(probe_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(probe_, "WM_DELETE_WINDOW", False));
    XSendEvent(probe_, w.handle, False, NoEventMask, &e);
    settle();
  }

  // Declared before link_, so it is destroyed after it: the link holds a reference to this object,
  // which is a plain member and not on the heap.
  fake_view::Controller controller_;
  std::shared_ptr<EditorLink> link_;
  Display* probe_ = nullptr;
};

TEST_F(EditorLinkTest, OpenEmbedsTheViewInTheBodyBelowTheBar) {
  ASSERT_TRUE(link_->open("Fake Editor").has_value());
  EXPECT_TRUE(link_->is_open());
  const auto& r = controller_.record;
  EXPECT_EQ(r.views_made, 1);
  EXPECT_EQ(r.attached, 1);
  EXPECT_EQ(r.platform, "X11EmbedWindowID");
  const win::HostWindow w = window();
  EXPECT_EQ(win::HostWindow::parent(w), r.parent);
  EXPECT_TRUE(win::HostWindow::is_visible(w));
  const auto g = win::geometry(w);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 320);
  // The view's 200 pixels plus 34 for the bar above it.
  EXPECT_EQ(g->height, 200 + 34);
  ASSERT_EQ(r.frames.size(), 1u);
  EXPECT_NE(r.frames[0], nullptr);
}

TEST_F(EditorLinkTest, OpenOnAnOpenEditorOnlyRaisesIt) {
  ASSERT_TRUE(link_->open("Fake").has_value());
  const win::HostWindow first = window();
  ASSERT_TRUE(link_->open("Fake").has_value());
  // One view and an unchanged window handle show that the second open reused what was there.
  EXPECT_EQ(controller_.record.views_made, 1);
  EXPECT_EQ(window(), first);
}

// The close button hides the window, and the view is taken down by a later idle. The caller
// therefore has to keep calling idle after is_open turns false, or the view stays attached to a
// hidden window.
TEST_F(EditorLinkTest, CloseButtonThenIdleTearsTheEditorDown) {
  ASSERT_TRUE(link_->open("Fake").has_value());
  const win::HostWindow w = window();
  press_close_button(w);
  EXPECT_FALSE(link_->is_open());
  EXPECT_EQ(controller_.record.removed, 0);  // hidden only, until the next idle
  link_->idle();
  const auto& r = controller_.record;
  EXPECT_EQ(r.removed, 1);
  EXPECT_EQ(r.frames.back(), nullptr);  // frame taken back
  EXPECT_EQ(r.views_alive, 0);          // view released
  EXPECT_FALSE(win::geometry(w).has_value());
}

// Here no idle runs between the click and the new open, so open has to finish the old editor
// itself. Two views made, one alive and one removed show that the first was not leaked or reused.
TEST_F(EditorLinkTest, CloseButtonThenOpenMakesANewViewInANewWindow) {
  ASSERT_TRUE(link_->open("Fake").has_value());
  const win::HostWindow old = window();
  press_close_button(old);
  ASSERT_TRUE(link_->open("Fake").has_value());
  EXPECT_EQ(controller_.record.views_made, 2);
  EXPECT_EQ(controller_.record.views_alive, 1);
  EXPECT_EQ(controller_.record.removed, 1);
  EXPECT_FALSE(win::geometry(old).has_value());
  EXPECT_NE(window(), old);
  EXPECT_TRUE(link_->is_open());
}

// Sizes are right minus left and bottom minus top, kept within 1..16384; 400 x 300 is used when
// the view gives none. Right 10 with left 50 is -40 and becomes 1. In the overflowing case the
// width is 4294967295, which would wrap to -1 in 32 bits and end up as 1, so the subtraction has
// to be done in a wider type.
TEST_F(EditorLinkTest, ViewSizesAreDefaultedAndClamped) {
  struct Case {
    const char* what;
    bool answers;
    ViewRect size;
    int width, height;
  };
  const Case cases[] = {
      {"no answer", false, {}, 400, 300},
      {"too wide", true, {0, 0, 20000, 10}, 16384, 10},
      {"right left of left", true, {50, 0, 10, 40}, 1, 40},
      {"offset rectangle", true, {100, 100, 400, 250}, 300, 150},
      {"overflowing", true, {-2147483647 - 1, 0, 2147483647, 20}, 16384, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    controller_.script.answers_size = c.answers;
    controller_.script.size = c.size;
    ASSERT_TRUE(link_->open("Fake").has_value());
    const auto g = win::geometry(window());
    ASSERT_TRUE(g);
    EXPECT_EQ(g->body_width, c.width);
    EXPECT_EQ(g->body_height, c.height);
    // Closed in each round, since open on an open editor would keep the old size.
    link_->close();
    EXPECT_FALSE(link_->is_open());
  }
}

// Each case stops open at a later stage, and whatever was set up by then must be undone.
TEST_F(EditorLinkTest, FailuresLeaveNoViewFrameOrWindow) {
  struct Case {
    const char* what;
    bool makes_view;
    bool x11;
    tresult attach;
    std::string error;
  };
  const Case cases[] = {
      {"no view", false, true, kResultOk, "this plugin has no editor"},
      {"no X11 embedding", true, false, kResultOk, "the editor does not support this platform's windows"},
      {"attach refused", true, true, kResultFalse, "the editor could not attach to its window"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared so that each case sees its own calls and not those of the previous one.
    controller_.record = {};
    controller_.makes_view = c.makes_view;
    controller_.script.x11 = c.x11;
    controller_.script.attach_result = c.attach;
    const auto opened = link_->open("Fake");
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), c.error);
    EXPECT_FALSE(link_->is_open());
    EXPECT_EQ(controller_.record.views_alive, 0);
    // No frame was set if open failed early; if one was, the last call must have taken it back.
    if (!controller_.record.frames.empty()) { EXPECT_EQ(controller_.record.frames.back(), nullptr); }
    // Counted on the server, because window() cannot find the window of a view that was not
    // attached.
    EXPECT_EQ(editor_windows(), 0);
  }
}

// From another thread open is refused, close and idle do nothing, and is_open still answers. The
// results are checked after the join, when the thread can no longer write to them.
TEST_F(EditorLinkTest, OffTheMainThread) {
  ASSERT_TRUE(link_->open("Fake").has_value());
  std::string error;
  bool open = false;
  std::thread([&] {
    error = link_->open("Fake").error();
    open = link_->is_open();  // a recorded window counts as open
    link_->close();           // does nothing here
    link_->idle();
  }).join();
  EXPECT_EQ(error, "plugin editors must be opened on the main thread");
  EXPECT_TRUE(open);
  EXPECT_TRUE(link_->is_open());
  EXPECT_EQ(controller_.record.removed, 0);
}

// The view asks its frame for a size, the frame resizes window and body, and then tells the view
// through onSize. The window gets the bar's height on top: 250 + 34 = 284.
TEST_F(EditorLinkTest, ResizeRequestsMoveWindowAndBodyAndReachTheView) {
  ASSERT_TRUE(link_->open("Fake").has_value());
  auto* view = controller_.last_view;
  IPlugFrame* frame = view->frame();
  ASSERT_NE(frame, nullptr);
  ViewRect bigger(0, 0, 500, 250);
  EXPECT_EQ(frame->resizeView(view, &bigger), kResultOk);
  auto g = win::geometry(window());
  EXPECT_EQ(g->width, 500);
  EXPECT_EQ(g->height, 284);
  EXPECT_EQ(g->body_y, 34);
  EXPECT_EQ(g->body_width, 500);
  EXPECT_EQ(g->body_height, 250);
  ASSERT_EQ(controller_.record.on_size.size(), 1u);
  EXPECT_EQ(controller_.record.on_size[0].right, 500);

  // The window takes the clamped size; the view is told the size it asked for.
  ViewRect huge(0, 0, 30000, 100);
  EXPECT_EQ(frame->resizeView(view, &huge), kResultOk);
  EXPECT_EQ(win::geometry(window())->body_width, 16384);
  EXPECT_EQ(controller_.record.on_size.back().right, 30000);

  // A null rectangle is refused before anything moves, so the size from the last request stays.
  EXPECT_EQ(frame->resizeView(view, nullptr), kInvalidArgument);
  EXPECT_EQ(win::geometry(window())->body_width, 16384);
}

// The request arrives while open is still running, so the frame must already know its window by
// then. The size asked for here also has to outlast the one the view reported earlier.
TEST_F(EditorLinkTest, ViewMayAskForASizeWhileItAttaches) {
  controller_.script.on_attached = [](IPlugFrame* frame, IPlugView* view) {
    ViewRect r(0, 0, 640, 360);
    frame->resizeView(view, &r);
  };
  ASSERT_TRUE(link_->open("Fake").has_value());  // no deadlock: the frame takes no lock
  EXPECT_EQ(win::geometry(window())->body_width, 640);
  EXPECT_EQ(win::geometry(window())->body_height, 360);
}

TEST_F(EditorLinkTest, BarReachesTheWindowAndItsClicksComeBack) {
  ASSERT_TRUE(link_->open("Fake").has_value());
  davud_dsp::EditorBar bar;
  bar.label = "Preset";
  bar.buttons = {"Bypass", "Compare", "Copy", "Paste"};
  link_->set_bar(bar);
  // Computes the bar with the same layout and text measure at the editor's width of 320, so the
  // click below follows the button if the layout changes.
  const auto row = davud_editor_window::bar::lay_out(bar, 320, davud_editor_window::bar_paint::text_width);
  const auto& copy = row[4];
  ASSERT_EQ(copy.id, davud_editor_window::bar::copy);
  // A click is a press and a release, both a few pixels inside the button.
  for (int type : {ButtonPress, ButtonRelease}) {
    XEvent e{};
    e.xbutton.type = type;
    e.xbutton.window = window().handle;
    e.xbutton.x = copy.x + 3;
    e.xbutton.y = copy.y + 3;
    e.xbutton.button = Button1;
    XSendEvent(probe_, window().handle, False, NoEventMask, &e);
  }
  settle();
  EXPECT_EQ(link_->take_bar_actions(),
            (std::vector<davud_dsp::BarAction>{{davud_dsp::BarAction::Kind::Button,
                                                std::size_t(davud_editor_window::bar::BarButton::Copy)}}));
  link_->close();
  EXPECT_TRUE(link_->take_bar_actions().empty());
}

// A run-loop client as plug-ins write them: it counts its calls.
struct Handlers final : public Linux::ITimerHandler, public Linux::IEventHandler {
  int timer_calls = 0;
  int fd_calls = 0;
  // Starts at 1 for the test's own hold. The object lives on the stack, so release counts down and
  // deletes nothing.
  std::atomic<uint32> refs{1};
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return ++refs; }
  uint32 PLUGIN_API release() override { return --refs; }
  void PLUGIN_API onTimer() override { ++timer_calls; }
  // Reads the byte out of the pipe; left there, it would keep the descriptor readable and cause
  // another call at the next pump.
  void PLUGIN_API onFDIsSet(Linux::FileDescriptor fd) override {
    char buffer[8];
    (void)::read(fd, buffer, sizeof buffer);
    ++fd_calls;
  }
};

TEST_F(EditorLinkTest, FrameHandsOutTheUiRunLoop) {
  ASSERT_TRUE(link_->open("Fake").has_value());
  IPlugFrame* frame = controller_.last_view->frame();
  Linux::IRunLoop* loop = nullptr;
  ASSERT_EQ(frame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&loop)), kResultOk);
  ASSERT_NE(loop, nullptr);
  Handlers h;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(loop->registerTimer(&h, 1), kResultOk);
  ASSERT_EQ(loop->registerEventHandler(&h, fds[0]), kResultOk);
  // One reference for the test, one for the timer and one for the event handler.
  EXPECT_EQ(h.refs, 3u);  // held while registered
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  ui_loop::pump();
  // Three milliseconds cover several periods of a 1 ms timer, yet one pump gives one call: missed
  // periods are not made up for.
  EXPECT_EQ(h.timer_calls, 1);
  EXPECT_EQ(h.fd_calls, 0);
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  ui_loop::pump();
  EXPECT_EQ(h.fd_calls, 1);

  // The loop outlives the editor: the plug-in unregisters when it likes.
  link_->close();
  EXPECT_EQ(loop->unregisterTimer(&h), kResultOk);
  EXPECT_EQ(loop->unregisterEventHandler(&h), kResultOk);
  // A second removal finds nothing and says so, and must not release the handler again: the count
  // checked next is back at 1.
  EXPECT_EQ(loop->unregisterTimer(&h), kResultFalse);
  EXPECT_EQ(h.refs, 1u);
  const int timer_calls = h.timer_calls;  // the timer may have fired again meanwhile
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  // The pipe is readable again, so an unchanged fd_calls shows that the loop no longer watches it.
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  ui_loop::pump();
  EXPECT_EQ(h.timer_calls, timer_calls);
  EXPECT_EQ(h.fd_calls, 1);
  ::close(fds[0]);
  ::close(fds[1]);

  Linux::TimerInterval never = 10;
  // Registration from another thread is refused. On the main thread a null handler gives a
  // different error, so a caller can tell the two apart.
  std::thread([&] { EXPECT_EQ(loop->registerTimer(&h, never), kResultFalse); }).join();
  EXPECT_EQ(loop->registerTimer(nullptr, never), kInvalidArgument);
}

}  // namespace editor_link_test_detail
