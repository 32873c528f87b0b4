// The test module's own editor (a view of one colour) shown in our editor
// window under Xvfb, judged from a screenshot taken with xwd and read back
// with ImageMagick.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "davud/editor_window/bar.h"
#include "davud/editor_window/bar_paint.h"
#include "davud/vst3_host/ffi/ui_loop.h"
#include "davud/editor_window/window.h"
#include "davud/vst3_host/plugin.h"
#include "davud/vst3_host/registry.h"
#include "vst3_fixture.h"
#include "x_display.h"

// Xlib last: its macros (None, Bool) clash with names in the headers above.
#include <X11/Xlib.h>

namespace hosted_editor_test_detail {

namespace win = davud_editor_window::window;
namespace bar = davud_editor_window::bar;

constexpr const char* kPluginColour = "#3366CC";  // the test module's editor

// The colour of one screen pixel in a PNG, as ImageMagick reads it (#RRGGBB).
std::string pixel(const std::string& png, int x, int y) {
  const std::string command = "/usr/bin/convert '" + png + "' -format '%[hex:p{" + std::to_string(x) + "," +
                              std::to_string(y) + "}]' info: 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  char buffer[64] = {};
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, pipe);
  ::pclose(pipe);
  std::string hex(buffer, n);
  return "#" + hex.substr(0, 6);
}

std::string hex(std::uint32_t colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", colour);
  return text;
}

class HostedEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(davud_vst3_host_testing::x_server().empty()) << "these tests need Xvfb";
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/convert")) << "these tests need ImageMagick";
    ASSERT_TRUE(davud_vst3_host::registry::register_bundle(vst3_fixture::test_bundle()));
    auto made = davud_vst3_host::registry::instantiate_plugin(vst3_fixture::kGainId);
    ASSERT_TRUE(made) << made.error().display();
    plugin_ = std::move(*made);
    editor_ = plugin_->editor();
    ASSERT_NE(editor_, nullptr);
  }
  void TearDown() override {
    if (editor_) editor_->close();
  }

  void frames(int n = 5) {
    for (int i = 0; i < n; ++i) {
      if (auto* d = static_cast<Display*>(win::display())) XSync(d, False);
      davud_vst3_host::ffi::ui_loop::pump();
    }
  }

  std::unique_ptr<davud_vst3_host::plugin::Vst3Plugin> plugin_;
  std::unique_ptr<davud_dsp::PluginEditor> editor_;
};

TEST_F(HostedEditor, ScreenshotShowsTheBarAboveThePluginsColour) {
  ASSERT_TRUE(editor_->open().has_value());
  davud_dsp::EditorBar b;
  b.label = "Default";
  b.buttons = {"Bypass", "Compare", "Copy", "Paste"};
  b.flags[bar::show_bypass] = true;
  editor_->set_bar(b);
  frames();
  const std::string png = std::string(DAVUD_TEST_TMP) + "/editor.png";
  ASSERT_TRUE(davud_vst3_host_testing::screenshot(png)) << "xwd and convert are needed";
  // Without a window manager the window sits at the screen's top-left corner.
  EXPECT_EQ(pixel(png, 2, 2), hex(davud_editor_window::bar_paint::face_colour));
  EXPECT_EQ(pixel(png, 100, 34 + 100), kPluginColour);
  EXPECT_EQ(pixel(png, 300, 34 + 190), kPluginColour);
  // The first control's frame is drawn at its place.
  const auto row = bar::lay_out(b, 320, davud_editor_window::bar_paint::text_width);
  EXPECT_EQ(pixel(png, row[0].x, row[0].y + 10), hex(davud_editor_window::bar_paint::border_colour));
}

TEST_F(HostedEditor, HiddenByItsCloseButtonThenOpenedAgain) {
  ASSERT_TRUE(editor_->open().has_value());
  ASSERT_TRUE(editor_->is_open());
  // The window manager's close request, sent as a second client would.
  Display* probe = XOpenDisplay(davud_vst3_host_testing::x_server().c_str());
  ASSERT_NE(probe, nullptr);
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  XQueryTree(probe, DefaultRootWindow(probe), &root, &parent, &children, &count);
  ASSERT_GE(count, 1u);
  const Window top = children[count - 1];  // the newest top-level
  XFree(children);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = top;
  e.xclient.message_type = XInternAtom(probe, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(probe, "WM_DELETE_WINDOW", False));
  XSendEvent(probe, top, False, NoEventMask, &e);
  XSync(probe, False);
  frames();
  EXPECT_FALSE(editor_->is_open());
  EXPECT_TRUE(editor_->idle().empty());  // tears the hidden editor down
  ASSERT_TRUE(editor_->open().has_value());
  EXPECT_TRUE(editor_->is_open());
  XCloseDisplay(probe);
}

}  // namespace hosted_editor_test_detail
