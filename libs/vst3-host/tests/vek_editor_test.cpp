// VEK's own editor in our editor window under Xvfb: the plug-in's timer runs
// on our UI loop (it writes its picture of itself after its fifteenth tick),
// and a screenshot taken with xwd shows that picture under our bar, as
// python3-pil compares them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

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

namespace vst3_vek_editor_test {

namespace fs = std::filesystem;
namespace win = davud_editor_window::window;
namespace bar = davud_editor_window::bar;

constexpr const char* kVekId = "vst3:ABCDEF019182FAEB4272736B56656B31";
constexpr int kEditorWidth = 1440;  // the editor's opening size
constexpr int kEditorHeight = 480;

// The output of a command, and whether it ended with status 0.
std::pair<std::string, bool> output_of(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {out, false};
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  return {out, ::pclose(pipe) == 0};
}

std::string pixel(const std::string& png, int x, int y) {
  const auto [hex, ok] = output_of("/usr/bin/convert '" + png + "' -format '%[hex:p{" + std::to_string(x) + "," +
                                   std::to_string(y) + "}]' info: 2>/dev/null");
  if (!ok) return {};
  std::string colour = "#";
  colour.append(hex, 0, 6);
  return colour;
}

std::string hex(std::uint32_t colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", colour);
  return text;
}

double field(const std::string& text, const std::string& name) {
  const auto at = text.find(name + "=");
  return at == std::string::npos ? -1.0 : std::stod(text.substr(at + name.size() + 1));
}

TEST(VekEditor, OpensInOurWindowUnderTheBar) {
  ASSERT_FALSE(davud_vst3_host_testing::x_server().empty()) << "this test needs Xvfb";
  ASSERT_TRUE(fs::exists("/usr/bin/convert")) << "this test needs ImageMagick";
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null"), 0) << "this test needs python3-pil";
  const fs::path snapshot = fs::path(DAVUD_TEST_TMP) / "vek-own.png";
  vst3_fixture::ScopedEnv env("VEK_SNAPSHOT", snapshot.string());
  ASSERT_TRUE(davud_vst3_host::registry::register_bundle(DAVUD_TEST_VEK_BUNDLE));
  auto made = davud_vst3_host::registry::instantiate_plugin(kVekId);
  ASSERT_TRUE(made) << made.error().display();
  auto plugin = std::move(*made);
  auto editor = plugin->editor();
  ASSERT_NE(editor, nullptr);
  const auto opened = editor->open();
  ASSERT_TRUE(opened.has_value()) << opened.error();
  davud_dsp::EditorBar b;
  b.label = "Default";
  b.buttons = {"Bypass", "Compare", "Copy", "Paste"};
  b.flags[bar::show_bypass] = true;
  editor->set_bar(b);

  // Turn our UI loop until the plug-in has drawn its picture, then a little longer.
  const auto frame = [] {
    if (auto* d = static_cast<Display*>(win::display())) XSync(d, False);
    davud_vst3_host::ffi::ui_loop::pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(snapshot) && std::chrono::steady_clock::now() < deadline) frame();
  ASSERT_TRUE(fs::exists(snapshot)) << "the editor's timer never ticked fifteen times";
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_TRUE(editor->is_open());

  const std::string png = std::string(DAVUD_TEST_TMP) + "/vek-editor.png";
  ASSERT_TRUE(davud_vst3_host_testing::screenshot(png)) << "xwd and convert are needed";
  // Without a window manager the window sits at the screen's top-left corner.
  EXPECT_EQ(pixel(png, 2, 2), hex(davud_editor_window::bar_paint::face_colour));
  const auto [measured, ok] =
      output_of("/usr/bin/python3 '" + std::string(DAVUD_SOURCE_DIR) + "/libs/vst3-host/tests/vek_editor_pixels.py' '" +
                png + "' '" + snapshot.string() + "' " + std::to_string(bar::bar_height) + " " +
                std::to_string(kEditorWidth) + " " + std::to_string(kEditorHeight));
  ASSERT_TRUE(ok) << measured;
  // The area under the bar is the editor's own picture (scaled alike, give or
  // take the resampling), and it is no flat fill.
  EXPECT_LT(field(measured, "difference"), 6.0) << measured;
  EXPECT_GT(field(measured, "spread"), 15.0) << measured;
  editor->close();
  EXPECT_FALSE(editor->is_open());
}

}  // namespace vst3_vek_editor_test
