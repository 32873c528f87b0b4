// SULM II's editor in the program's own editor window under Xvfb: it opens at
// the size the display gives it, its timer runs on our UI loop (snapshot mode
// writes its own picture of the panel at the on-screen scale), and a
// screenshot shows that picture in our window with the LED meter's fixed
// picture lit, as python3-pil judges; then it closes.

#include "our_host.h"
#include "our_host_editor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace sulm_our_host_editor_test {

namespace fs = std::filesystem;
namespace pt = davud_plugin_testing;

TEST(SulmEditorInOurWindow, OpensShowsItsPanelAndCloses) {
  ASSERT_FALSE(pt::x_server().empty()) << "this test needs Xvfb";
  if (const auto missing = pt::missing_screen_tool()) FAIL() << "this test needs " << *missing;
  const fs::path snapshot = fs::path(DAVUD_TEST_TMP) / "sulm-own.png";
  fs::remove(snapshot);
  ::setenv("TKV_SNAPSHOT", snapshot.c_str(), 1);
  ::unsetenv("TKV_SNAPSHOT_PRESET");
  ::unsetenv("TKV_SNAPSHOT_SCALE");
  auto made = pt::instantiate_only_class(SULM_BUNDLE);
  ASSERT_TRUE(made) << made.error();
  auto plugin = std::move(*made);
  auto editor = plugin->editor();
  ASSERT_NE(editor, nullptr);
  const auto opened = editor->open();
  ASSERT_TRUE(opened.has_value()) << opened.error();
  EXPECT_TRUE(editor->is_open());

  const auto view = pt::editor_view_area();
  ASSERT_TRUE(view);
  // The initial scale on a 1280 x 800 screen: 1280 * 0.92 / 1780 of the design size.
  EXPECT_EQ(view->width, 1178);
  EXPECT_EQ(view->height, 218);
  // The snapshot is taken at the 150th tick with the scale read then: the
  // on-screen one, so that the two pictures match pixel for pixel.
  const double scale = view->width / 1780.0;
  ::setenv("TKV_SNAPSHOT_SCALE", std::to_string(scale).c_str(), 1);
  const bool written = pt::frames_until([&] { return fs::exists(snapshot); }, 10.0);
  ::unsetenv("TKV_SNAPSHOT");
  ::unsetenv("TKV_SNAPSHOT_SCALE");
  ASSERT_TRUE(written) << "the editor's timer never reached its 150th tick";
  for (int i = 0; i < 20; ++i) pt::frame();

  const std::string png = std::string(DAVUD_TEST_TMP) + "/sulm-our-window.png";
  const std::string view_png = std::string(DAVUD_TEST_TMP) + "/sulm-our-window-view.png";
  ASSERT_TRUE(pt::screenshot(png));
  const auto [measured, ok] =
      pt::python_check("plugins/sulm/tests/our_host_screen_check.py",
                       {png, snapshot.string(), std::to_string(view->x), std::to_string(view->y),
                        std::to_string(view->width), std::to_string(view->height), view_png});
  EXPECT_TRUE(ok) << measured;
  EXPECT_EQ(measured, "ok\n");
  // The LED meter (at 1532, 96 of the panel) shows the fixed picture on screen too.
  const auto [meter, meter_ok] =
      pt::python_check("plugins/sulm/tests/snapshot_check.py", {view_png, std::to_string(scale), "1532", "96"});
  ASSERT_TRUE(meter_ok) << meter;
  EXPECT_EQ(meter, "1178x218 ppm=7 gr=3 lamps=5 ordered=True power=True plate=True\n");

  editor->close();
  EXPECT_FALSE(editor->is_open());
  EXPECT_TRUE(pt::frames_until([] { return !pt::editor_view_area(); }, 2.0)) << "the window stays after closing";
}

}  // namespace sulm_our_host_editor_test
