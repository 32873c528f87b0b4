// The test plug-in's X11 editor with the host's run loop, under a virtual X
// server: the editor paints its colour into our window, and the timer and the
// X connection it registered are served by run_loop::serve.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "davud/clap_host/ffi/bundle.h"
#include "davud/clap_host/ffi/instance.h"
#include "davud/clap_host/ffi/run_loop.h"
#include "test_plugin.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool
#undef Status

namespace editor_x11_test_detail {

using namespace davud_clap_host::ffi;

constexpr const char* kInside = "DAVUD_CLAP_EDITOR_TEST_INSIDE_XVFB";

// The part that needs a display: the test below runs it again under a virtual X server.
void inside_xvfb() {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr) << "needs a display";
  auto loaded = clap_test::load_copy();
  auto made = bundle::Bundle::instantiate(loaded.bundle, davud_test_clap::kPluginId);
  ASSERT_TRUE(made.has_value());
  const clap_plugin_t* plugin = made->plugin();
  const auto* gui = static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
  ASSERT_NE(gui, nullptr);
  EXPECT_FALSE(gui->is_api_supported(plugin, CLAP_WINDOW_API_X11, true));
  ASSERT_TRUE(gui->is_api_supported(plugin, CLAP_WINDOW_API_X11, false));

  const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 400, 300, 0, 0, 0);
  XMapWindow(display, parent);
  XSync(display, False);
  ASSERT_TRUE(gui->create(plugin, CLAP_WINDOW_API_X11, false));
  auto& loop = made->host_state()->run_loop;
  EXPECT_EQ(loop.timers.size(), 1u);
  EXPECT_EQ(loop.fds.size(), 1u);
  clap_window_t window{CLAP_WINDOW_API_X11, {}};
  window.x11 = parent;
  ASSERT_TRUE(gui->set_parent(plugin, &window));
  ASSERT_TRUE(gui->show(plugin));
  for (int i = 0; i < 20; ++i) {
    run_loop::serve(plugin, *made->host_state());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(loaded.record->timer_calls, 0u);

  // An event sent to the editor's window arrives on the plug-in's own X
  // connection; the loop sees it readable and the plug-in reads it. (The
  // timer is stopped first: it reads the connection too.)
  ASSERT_EQ(loop.timers.size(), 1u);
  ASSERT_TRUE(host::host_unregister_timer(made->host_record(), loop.timers[0].id));
  const std::uint32_t fd_calls_before = loaded.record->fd_calls;
  Window root = 0, up = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  ASSERT_NE(XQueryTree(display, parent, &root, &up, &children, &count), 0);
  ASSERT_EQ(count, 1u);
  const Window editor = children[0];
  XFree(children);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = editor;
  event.xclient.format = 32;
  event.xclient.message_type = XInternAtom(display, "DAVUD_TEST_PING", False);
  const std::uint32_t before = loaded.record->x_events;
  ASSERT_NE(XSendEvent(display, editor, False, NoEventMask, &event), 0);
  XSync(display, False);
  for (int i = 0; i < 50 && loaded.record->x_events == before; ++i) {
    run_loop::serve(plugin, *made->host_state());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GT(loaded.record->fd_calls, fd_calls_before);
  EXPECT_GT(loaded.record->x_events, before);

  XSync(display, False);
  XImage* image = XGetImage(display, parent, 0, 0, 400, 300, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(XGetPixel(image, 10, 10) & 0xFFFFFF, davud_test_clap::kEditorColour);
  EXPECT_EQ(XGetPixel(image, davud_test_clap::kEditorWidth + 10, 10) & 0xFFFFFF, 0u);  // outside the editor
  XDestroyImage(image);

  EXPECT_TRUE(gui->set_size(plugin, 380, 280));
  XSync(display, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  image = XGetImage(display, parent, 0, 0, 400, 300, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(XGetPixel(image, 370, 270) & 0xFFFFFF, davud_test_clap::kEditorColour);
  XDestroyImage(image);

  gui->destroy(plugin);
  EXPECT_TRUE(loop.timers.empty());
  EXPECT_TRUE(loop.fds.empty());
  XDestroyWindow(display, parent);
  XCloseDisplay(display);
}

TEST(ClapEditorX11, PaintsAndIsServedUnderXvfb) {
  if (std::getenv(kInside) != nullptr) {
    inside_xvfb();
    return;
  }
  ASSERT_EQ(std::system("command -v Xvfb >/dev/null"), 0) << "Xvfb is needed";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string command = std::string(kInside) + "=1 " DAVUD_XVFB_RUN " -a -s '-screen 0 640x480x24' '" + self +
                              "' --gtest_filter=ClapEditorX11.PaintsAndIsServedUnderXvfb 2>&1";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[1024];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  const int status = pclose(pipe);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
}

}  // namespace editor_x11_test_detail
