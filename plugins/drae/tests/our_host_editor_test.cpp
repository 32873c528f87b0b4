// DRAE's editor in the program's own editor window under Xvfb: it opens at
// the size the display gives it, its meters follow the audio the host
// processes while the window is open, and a screenshot shows the page's
// colours where the page draws them (python3-pil judges it); then it closes.

#include "our_host.h"
#include "our_host_editor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <string>

namespace drae_our_host_editor_test {

namespace pt = davud_plugin_testing;

TEST(DraeEditorInOurWindow, OpensShowsItsColoursAndCloses) {
  ASSERT_FALSE(pt::x_server().empty()) << "this test needs Xvfb";
  if (const auto missing = pt::missing_screen_tool()) FAIL() << "this test needs " << *missing;
  auto made = pt::instantiate_only_class(DRAE_BUNDLE);
  ASSERT_TRUE(made) << made.error();
  auto plugin = std::move(*made);
  plugin->prepare(48000.0f, 512, 2);
  // Output at +12 dB, so that the meters reach the top of their scale.
  const std::string output = pt::param_id(plugin->info(), "Output");
  ASSERT_FALSE(output.empty());
  ASSERT_TRUE(plugin->set_param(output, plugin->info().param(output)->max));

  auto editor = plugin->editor();
  ASSERT_NE(editor, nullptr);
  const auto opened = editor->open();
  ASSERT_TRUE(opened.has_value()) << opened.error();
  EXPECT_TRUE(editor->is_open());

  // A loud bass note for two seconds, a block at a time between turns of the UI loop.
  pt::Planar block(2, 512);
  std::size_t at = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < deadline) {
    for (std::size_t i = 0; i < 512; ++i, ++at)
      block.data[0][i] = block.data[1][i] =
          0.7f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 98.0 * static_cast<double>(at) / 48000.0));
    pt::run(*plugin, block, 512);
    pt::frame();
  }
  const auto view = pt::editor_view_area();
  ASSERT_TRUE(view);
  // The initial scale on a 1280 x 800 screen: 1280 * 0.92 / 1180 of the design size.
  EXPECT_EQ(view->width, 1178);
  EXPECT_EQ(view->height, 579);

  const std::string png = std::string(DAVUD_TEST_TMP) + "/drae-our-window.png";
  ASSERT_TRUE(pt::screenshot(png));
  const auto [verdict, ok] =
      pt::python_check("plugins/drae/tests/our_host_screen_check.py",
                       {png, std::to_string(view->x), std::to_string(view->y), std::to_string(view->width),
                        std::to_string(view->height)});
  EXPECT_TRUE(ok) << verdict;
  EXPECT_EQ(verdict, "ok\n");

  editor->close();
  EXPECT_FALSE(editor->is_open());
  EXPECT_TRUE(pt::frames_until([] { return !pt::editor_view_area(); }, 2.0)) << "the window stays after closing";
}

}  // namespace drae_our_host_editor_test
