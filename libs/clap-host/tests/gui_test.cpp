// The CLAP editor link against a scripted "clap.gui" extension, and the test
// plug-in's own X11 editor in our window under Xvfb.
#include "davud/clap_host/ffi/gui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <thread>

#include "davud/clap_host/ffi/bundle.h"
#include "davud/clap_host/plugin.h"
#include "davud/clap_host/registry.h"
#include "davud/vst3_host/ffi/ui_loop.h"
#include "davud/editor_window/window.h"
#include "test_plugin.h"
#include "x_display.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace gui_test_detail {

using namespace davud_clap_host::ffi;
using davud_clap_host::ffi::gui::WindowGuiLink;
namespace vwin = davud_editor_window::window;

// What the scripted plug-in offers and what the host did to it.
struct Script {
  // The answers of is_api_supported for a floating and for an embedded X11 editor; both may be
  // true at once.
  bool floating = false;
  bool embedded = true;
  bool create_ok = true;
  bool show_ok = true;
  bool parent_ok = true;
  bool has_show = true;
  // What get_size returns. The sizes below are written either way, so a host that ignores a false
  // answer is found out.
  bool size_ok = true;
  std::uint32_t width = 300;
  std::uint32_t height = 200;
  // record
  int creates = 0;
  // Compared with creates to see that a gui made by create is also destroyed.
  int destroys = 0;
  int shows = 0;
  int hides = 0;
  int main_calls = 0;
  // Stays 0 as long as set_parent has not been called.
  unsigned long parent = 0;
  std::string title;
  // In call order, so a test sees how often a size was set as well as the last one.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> set_sizes;
};
// The callbacks below are plain functions, so they share this one global; SetUp resets it for each
// test.
Script g_script;

bool is_api_supported(const clap_plugin_t*, const char* api, bool floating) {
  return std::strcmp(api, CLAP_WINDOW_API_X11) == 0 && (floating ? g_script.floating : g_script.embedded);
}
// A refused call is counted too, so creates can be higher than the number of guis that ever
// existed.
bool create(const clap_plugin_t*, const char*, bool) {
  ++g_script.creates;
  return g_script.create_ok;
}
void destroy(const clap_plugin_t*) { ++g_script.destroys; }
bool set_scale(const clap_plugin_t*, double) { return true; }
bool get_size(const clap_plugin_t*, uint32_t* w, uint32_t* h) {
  *w = g_script.width;
  *h = g_script.height;
  return g_script.size_ok;
}
bool set_size(const clap_plugin_t*, uint32_t w, uint32_t h) {
  g_script.set_sizes.emplace_back(w, h);
  return true;
}
// Keeps the window even when it refuses, so a test can check afterwards that this window is gone.
bool set_parent(const clap_plugin_t*, const clap_window_t* window) {
  g_script.parent = window->x11;
  return g_script.parent_ok;
}
void suggest_title(const clap_plugin_t*, const char* title) { g_script.title = title; }
bool show(const clap_plugin_t*) {
  ++g_script.shows;
  return g_script.show_ok;
}
bool hide(const clap_plugin_t*) {
  ++g_script.hides;
  return true;
}
void on_main_thread(const clap_plugin_t*) { ++g_script.main_calls; }

// Runs a real WindowGuiLink with real X windows against the scripted functions. Tests set
// g_script, drive the link, and then read g_script and the X server to see what happened.
class ClapGui : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running; TearDown still runs and copes with a
    // link that was never made.
    ASSERT_FALSE(davud_vst3_host_testing::x_server().empty()) << "these tests need Xvfb";
    g_script = {};
    // Functions not assigned below stay null, among them can_resize, adjust_size and
    // set_transient, so the link has to work without them.
    gui_ = clap_plugin_gui_t{};
    gui_.is_api_supported = is_api_supported;
    gui_.create = create;
    gui_.destroy = destroy;
    gui_.set_scale = set_scale;
    gui_.get_size = get_size;
    gui_.set_size = set_size;
    gui_.set_parent = set_parent;
    gui_.suggest_title = suggest_title;
    gui_.show = show;
    gui_.hide = hide;
    plugin_ = clap_plugin_t{};
    plugin_.on_main_thread = on_main_thread;
    host_ = std::make_shared<host::HostState>();
  }
  void TearDown() override {
    if (link_) link_->close();
  }
  // Made on first use and then kept, so repeated calls in a test reach the same link and its
  // state.
  WindowGuiLink& link() {
    if (!link_) link_ = std::make_shared<WindowGuiLink>(host_, &plugin_, &gui_, nullptr);
    return *link_;
  }
  // Plays the window manager's part when a close button is clicked: it sends WM_DELETE_WINDOW from
  // a connection of its own, then lets the window module handle it.
  void press_close_button(unsigned long window) {
    Display* probe = XOpenDisplay(davud_vst3_host_testing::x_server().c_str());
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(probe, "WM_PROTOCOLS", False);
    // Format 32 means the payload is read as the longs in data.l.
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(probe, "WM_DELETE_WINDOW", False));
    // With an empty event mask and no propagation, the X server delivers the event to the client
    // that created the window.
    XSendEvent(probe, window, False, NoEventMask, &e);
    // Waits until the server has processed the send before the connection is closed.
    XSync(probe, False);
    XCloseDisplay(probe);
    // This round trip on the window module's own connection brings the event into its queue; False
    // keeps queued events, so pump() finds it.
    XSync(static_cast<Display*>(vwin::display()), False);
    vwin::pump();
  }

  // The link gets pointers to gui_ and plugin_. Members are destroyed in reverse order, so these
  // two outlast the fixture's own reference to the link.
  clap_plugin_gui_t gui_{};
  clap_plugin_t plugin_{};
  std::shared_ptr<host::HostState> host_;
  std::shared_ptr<WindowGuiLink> link_;
};

TEST_F(ClapGui, EmbeddedEditorGetsAWindowOfItsOwnSize) {
  ASSERT_TRUE(link().open("Clap Fake").has_value());
  EXPECT_TRUE(link().is_open());
  const auto w = link().window();
  ASSERT_TRUE(w);
  EXPECT_EQ(g_script.parent, w->handle);  // the plug-in embeds into the window itself
  EXPECT_EQ(vwin::client_size(w->handle), (std::pair{300, 200}));
  XClassHint hint{};
  // Reads the class through a second connection, as another client would see it. XGetClassHint
  // allocates both strings, and the caller frees them.
  Display* probe = XOpenDisplay(davud_vst3_host_testing::x_server().c_str());
  ASSERT_TRUE(XGetClassHint(probe, w->handle, &hint));
  EXPECT_STREQ(hint.res_class, "DavudStudioClapEditor");
  XFree(hint.res_name);
  XFree(hint.res_class);
  XCloseDisplay(probe);
}

TEST_F(ClapGui, FloatingIsPreferredAndNeedsNoWindow) {
  // embedded is still true from the reset, so the plug-in offers both kinds and the link has a
  // real choice.
  g_script.floating = true;
  ASSERT_TRUE(link().open("Floating").has_value());
  EXPECT_FALSE(link().window().has_value());
  EXPECT_EQ(g_script.title, "Floating");
  EXPECT_TRUE(link().is_open());
  // The width sits in the upper 32 bits and the height in the lower, so this asks for 500 by 400.
  host_->requested_size.store((std::uint64_t{500} << 32) | 400);
  link().idle();
  EXPECT_TRUE(g_script.set_sizes.empty());  // dropped for a floating editor
}

TEST_F(ClapGui, EditorSizesAreDefaultedAndCapped) {
  struct Case {
    bool answers;
    std::uint32_t w, h;
    std::pair<int, int> window;
  };
  // A refused get_size gives 640x480 even though 300x200 was written. One zero side discards both,
  // so 0x300 becomes 640x480 and not 640x300. In 20000x500 only the width is cut, to 16384.
  for (const Case& c : {Case{false, 300, 200, {640, 480}}, Case{true, 0, 300, {640, 480}},
                        Case{true, 20000, 500, {16384, 500}}}) {
    g_script.size_ok = c.answers;
    g_script.width = c.w;
    g_script.height = c.h;
    ASSERT_TRUE(link().open("Sized").has_value());
    EXPECT_EQ(vwin::client_size(link().window()->handle), c.window) << c.w << "x" << c.h;
    // Without the close, the next open would find the editor already created and would not need a
    // window of a new size.
    link().close();
    EXPECT_FALSE(link().window().has_value());
  }
}

TEST_F(ClapGui, FailuresLeaveNoGuiAndNoWindow) {
  struct Case {
    const char* what;
    bool floating, embedded, create_ok, show_ok, parent_ok;
    std::string error;
  };
  // After the name, the columns are floating, embedded, create_ok, show_ok and parent_ok. Show is
  // refused once for each kind of editor, since an embedded one also has a window to clean up.
  const Case cases[] = {
      {"create refused", false, true, false, true, true, "the plugin could not create its editor"},
      {"floating show refused", true, false, true, false, true, "the plugin could not show its editor"},
      {"embedded show refused", false, true, true, false, true, "the plugin could not show its editor"},
      {"parent refused", false, true, true, true, false, "the editor could not attach to its window"},
      {"no x11 editor", false, false, true, true, true, "this plugin offers no editor for X11 windows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The script starts afresh each round but the link stays the same, so a failed open must also
    // leave it fit for another try.
    g_script = {};
    g_script.floating = c.floating;
    g_script.embedded = c.embedded;
    g_script.create_ok = c.create_ok;
    g_script.show_ok = c.show_ok;
    g_script.parent_ok = c.parent_ok;
    const auto opened = link().open("Fails");
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), c.error);
    EXPECT_FALSE(link().is_open());
    EXPECT_FALSE(link().window().has_value());
    // A gui that was created must be destroyed on failure, while a refused create leaves nothing
    // to destroy: the first row expects 1 create and 0 destroys, the second 1 and 1, the last 0
    // and 0.
    EXPECT_EQ(g_script.destroys, g_script.create_ok ? g_script.creates : 0);
    if (g_script.parent != 0) { EXPECT_FALSE(vwin::exists(g_script.parent)); }
  }
  // The link already exists, so this also shows that open looks at the function table through the
  // pointer it was given.
  gui_.set_parent = nullptr;
  g_script = {};
  EXPECT_EQ(link().open("x").error(), "incomplete clap.gui extension");
}

TEST_F(ClapGui, OnlyTheLastResizeRequestBetweenIdlesIsApplied) {
  ASSERT_TRUE(link().open("Resize").has_value());
  host_->requested_size.store((std::uint64_t{500} << 32) | 400);
  // There is a single slot for the size, so 700x350 overwrites 500x400 before idle reads it.
  host_->requested_size.store((std::uint64_t{700} << 32) | 350);
  link().idle();
  EXPECT_EQ(vwin::client_size(link().window()->handle), (std::pair{700, 350}));
  // One entry means the plug-in got a single set_size call, with the same size as the window.
  EXPECT_EQ(g_script.set_sizes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{700, 350}}));
}

TEST_F(ClapGui, CloseButtonDestroysTheEditorOnTheNextIdle) {
  ASSERT_TRUE(link().open("Close").has_value());
  // Copied because the link gives up its window during idle, and the handle is needed afterwards
  // to ask whether the window is gone.
  const auto w = *link().window();
  press_close_button(w.handle);
  // The click alone already counts as closed, but the gui is not destroyed until idle runs.
  EXPECT_FALSE(link().is_open());
  link().idle();
  EXPECT_EQ(g_script.destroys, 1);
  EXPECT_FALSE(vwin::exists(w.handle));
  ASSERT_TRUE(link().open("Again").has_value());  // a new gui in a new window
  EXPECT_EQ(g_script.creates, 2);
}

TEST_F(ClapGui, PluginRequestsAreCarriedOutOnIdle) {
  ASSERT_TRUE(link().open("Requests").has_value());
  // Both requests wait as flags in the host state until idle acts on them.
  host_->callback_requested.store(true);
  host_->hide_requested.store(true);
  link().idle();
  EXPECT_EQ(g_script.main_calls, 1);
  EXPECT_EQ(g_script.hides, 1);
  EXPECT_FALSE(link().is_open());
  // Opening a created but hidden editor shows it again, whatever show answers.
  g_script.show_ok = false;
  ASSERT_TRUE(link().open("Requests").has_value());
  EXPECT_TRUE(link().is_open());
  // Still one create: hiding kept the gui, so the second open only had to show it.
  EXPECT_EQ(g_script.creates, 1);
  // The plug-in's editor-closed notice destroys the editor.
  host_->editor_closed.store(true);
  host_->editor_destroyed.store(true);
  link().idle();
  EXPECT_EQ(g_script.destroys, 1);
  // The notice is used up, so it can't destroy the next editor as well.
  EXPECT_FALSE(host_->editor_destroyed.load());
  EXPECT_FALSE(link().window().has_value());
}

TEST_F(ClapGui, AfterKillThereIsNoEditor) {
  ASSERT_TRUE(link().open("Kill").has_value());
  const auto w = *link().window();
  link().kill();
  EXPECT_EQ(g_script.destroys, 1);
  EXPECT_FALSE(vwin::exists(w.handle));
  // Killing is final: unlike after close(), a later open is refused.
  EXPECT_EQ(link().open("Kill").error(), "this plugin has no editor");
  {
    // The list of changes is guarded by this mutex, so the test takes it as well.
    const std::lock_guard lock(host_->changes_mutex);
    host_->changes.emplace_back(1, 0.5);
  }
  EXPECT_TRUE(link().idle().empty());  // the values stay where they are
}

TEST_F(ClapGui, KillOffTheMainThreadForgetsTheEditor) {
  ASSERT_TRUE(link().open("Kill").has_value());
  const auto w = *link().window();
  // Joined at once, so the checks below run after kill() has finished.
  std::thread([&] { link().kill(); }).join();
  EXPECT_EQ(g_script.destroys, 0);  // the gui cannot be destroyed from there
  EXPECT_FALSE(link().window().has_value());
  EXPECT_TRUE(vwin::exists(w.handle));
  vwin::pump();  // the next UI frame takes the forgotten window away
  EXPECT_FALSE(vwin::exists(w.handle));
}

TEST_F(ClapGui, OffTheMainThread) {
  std::string error;
  std::thread([&] {
    // The link is also first made on this thread, which is allowed; open is what refuses. The text
    // is read only after the join.
    error = link().open("x").error();
    EXPECT_TRUE(link().idle().empty());
  }).join();
  EXPECT_EQ(error, "plugin editors must be opened on the main thread");
}

TEST_F(ClapGui, ProgramEditorGivesEachParameterOnceWithItsLastValue) {
  davud_dsp::PluginInfo info;
  info.name = "Params";
  info.params = {{"1", "Gain", 0.0f, 2.0f, 1.0f}, {"2", "Mode", 0.0f, 3.0f, 0.0f, davud_dsp::Unit::Choice},
                 {"3", "Freq", 20.0f, 200.0f, 100.0f}};
  // The ids pair up with the parameters by position: 10 is "1", 11 is "2", 12 is "3". link() is
  // evaluated before the arguments, so link_ is already set when it is passed.
  auto editor = link().make_editor(link_, {10, 11, 12}, info);
  ASSERT_NE(editor, nullptr);
  {
    const std::lock_guard lock(host_->changes_mutex);
    host_->changes = {{10, 0.1}};  // waited: dropped by open
  }
  ASSERT_TRUE(editor->open().has_value());
  {
    const std::lock_guard lock(host_->changes_mutex);
    // Id 10 ends at 5.0, cut to Gain's maximum of 2. Mode is a choice, so 1.6 rounds to 2. Id 99
    // matches no parameter and is dropped, and NaN gives Freq its default of 100.
    host_->changes = {{10, 0.5},  {11, 1.6}, {10, 0.7}, {99, 1.0}, {12, std::numeric_limits<double>::quiet_NaN()},
                      {10, 5.0}};
  }
  EXPECT_EQ(editor->idle(), (std::vector<davud_dsp::ParamEdit>{{"1", 2.0f}, {"2", 2.0f}, {"3", 100.0f}}));
  // The first idle took the changes out, so nothing is reported twice.
  EXPECT_TRUE(editor->idle().empty());

  EXPECT_FALSE(editor->state_changed());
  host_->state_dirty.store(true);
  // Asking also clears the flag, so one change is reported once.
  EXPECT_TRUE(editor->state_changed());
  EXPECT_FALSE(editor->state_changed());
  EXPECT_FALSE(editor->load_state({}));
  EXPECT_TRUE(editor->take_bar_actions().empty());
}

// The test plug-in through the program's interfaces: its colour fills our
// window, which has no bar.
TEST(ClapHostedEditor, TestPluginsColourFillsOurWindow) {
  ASSERT_FALSE(davud_vst3_host_testing::x_server().empty()) << "this test needs Xvfb";
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/convert")) << "this test needs ImageMagick";
  auto loaded = clap_test::load_copy();
  auto made = bundle::Bundle::instantiate(loaded.bundle, davud_test_clap::kPluginId);
  ASSERT_TRUE(made.has_value());
  davud_clap_host::ClapDescriptor d;
  d.id = std::string("clap:") + davud_test_clap::kPluginId;
  d.name = "Test";
  // Has to come before the next statement, which moves the instance out of made.
  const auto info = davud_clap_host::registry::build_info(d, *made);
  davud_clap_host::plugin::ClapPlugin plugin(std::move(*made), info);
  auto editor = plugin.editor();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->open().has_value());
  // Ten rounds of at least 10 ms give the plug-in's timer time to fire and the editor time to
  // paint.
  for (int i = 0; i < 10; ++i) {
    XSync(static_cast<Display*>(vwin::display()), False);
    editor->idle();
    davud_vst3_host::ffi::ui_loop::pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(editor->is_open());
  EXPECT_GT(loaded.record->timer_calls, 0u);  // its timer is served by the editor's idle
  const std::string png = std::string(DAVUD_TEST_TMP) + "/clap-editor.png";
  ASSERT_TRUE(davud_vst3_host_testing::screenshot(png));
  // Asks ImageMagick for the pixel at 20,20 as hex digits.
  const std::string command = "/usr/bin/convert '" + png + "' -format '%[hex:p{20,20}]' info:";
  FILE* pipe = ::popen(command.c_str(), "r");
  // One byte fewer than the buffer is read, so the text always stays terminated.
  char buffer[32] = {};
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, pipe);
  ::pclose(pipe);
  char expected[8];
  std::snprintf(expected, sizeof expected, "%06X", davud_test_clap::kEditorColour);
  // Only the six colour digits count; anything after them, such as alpha digits, is cut off.
  EXPECT_EQ(std::string(buffer, n).substr(0, 6), expected);
  editor->close();
  EXPECT_FALSE(editor->is_open());
}

}  // namespace gui_test_detail
