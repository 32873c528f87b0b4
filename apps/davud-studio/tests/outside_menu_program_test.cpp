// The outside menu in the running program under a virtual X server, driven as
// a user would: a click on the type box of the New Tracks dialog opens its
// list in an OS window of its own (the X server lists it), a click on a row
// picks that type, and Enter creates a track of it in one undo step.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_fixture.h"

namespace outside_menu_program_test {

using program_test::call;
using program_test::json;
using program_test::read_file;
using program_test::ui;

// The type box's middle from the dialog window's corner, in points.
constexpr double kTypeBox[2] = {273.0, 36.0};

class OutsideMenuProgram : public program_test::ScreenProgram {
 protected:
  void start() { start_on_screen(); }
  // The window as drawn once the pointer moves have been answered (each after a frame).
  json inspect() {
    (void)program_test::converse(*port_, {ui("ui.move", {{"x", 1590}, {"y", 990}}), ui("ui.move", {{"x", 1591}, {"y", 990}})});
    return result(ui("ui.inspect"));
  }
  void click(double x, double y) { result(ui("ui.click", {{"x", x}, {"y", y}})); }
  // The outside menu once its rows have been drawn; null when none opens.
  json drawn_menu() {
    for (int attempt = 0; attempt < 50; ++attempt) {
      const json menu = inspect()["outside_menu"];
      if (menu.is_null() || !menu["rows"][0]["rect"].is_null()) return menu;
    }
    return json();
  }
  std::vector<std::string> undo() {
    return result(call("engine.history")).value("undo", json::array()).get<std::vector<std::string>>();
  }
  json tracks() { return result(ui("session.inspect")).value("tracks", json::array()); }
};

TEST_F(OutsideMenuProgram, NewTracksTypeListIsAnOsWindowAndItsPickMakesTheTrack) {
  ASSERT_EQ(std::system("command -v xwininfo >/dev/null"), 0) << "xwininfo is needed";
  start();
  const auto before = tracks().size();
  const auto steps = undo().size();
  EXPECT_EQ(result(ui("ui.menu.invoke", {{"path", "Track > New..."}}))["dialog"], "new_tracks");
  const json shown = inspect();
  ASSERT_EQ(shown["dialog"], "new_tracks");
  ASSERT_TRUE(shown["dialog_window"].is_array()) << shown.dump();
  EXPECT_EQ(x_windows().find("\"outside-menu\""), std::string::npos) << "no menu before the click";

  // The row "Create [count] new [format] [type] Name: ...": the type box
  // lies right of the format box, in the row under the dialog's title.
  const double left = shown["dialog_window"][0].get<double>();
  const double top = shown["dialog_window"][1].get<double>();
  click(left + kTypeBox[0], top + kTypeBox[1]);
  const json menu = drawn_menu();
  ASSERT_TRUE(menu.is_object()) << "a click on the type box opens its list: " << inspect()["dialog_window"].dump();
  EXPECT_EQ(menu["placement"], "beside");
  std::vector<std::string> labels;
  for (const auto& row : menu["rows"]) labels.push_back(row["label"].get<std::string>());
  EXPECT_EQ(labels, (std::vector<std::string>{"Audio Track", "Aux Track", "Master Track", "MIDI Track"}));
  EXPECT_EQ(menu["rows"][0]["checked"], true);
  // Opened beside the box with the checked row level with it.
  const json& anchor = menu["anchor"];
  const json& first = menu["rows"][0]["rect"];
  const double anchor_middle = (anchor[1].get<double>() + anchor[3].get<double>()) / 2.0;
  const double row_middle = (first[1].get<double>() + first[3].get<double>()) / 2.0;
  EXPECT_NEAR(row_middle, anchor_middle, 3.0) << menu.dump();
  EXPECT_GT(first[0].get<double>(), anchor[0].get<double>()) << menu.dump();
  // Rows touch, 24 high each.
  EXPECT_EQ(menu["rows"][1]["rect"][1].get<double>() - first[1].get<double>(), 24.0) << menu.dump();

  const std::string tree = x_windows();
  EXPECT_NE(tree.find("\"outside-menu\""), std::string::npos) << "an OS window of its own:\n" << tree;

  const json& aux = menu["rows"][1]["rect"];
  click((aux[0].get<double>() + aux[2].get<double>()) / 2.0, (aux[1].get<double>() + aux[3].get<double>()) / 2.0);
  EXPECT_TRUE(inspect()["outside_menu"].is_null()) << "the pick closes the menu";
  EXPECT_EQ(inspect()["dialog"], "new_tracks");
  result(ui("ui.key", {{"key", "Enter"}}));
  EXPECT_TRUE(inspect()["dialog"].is_null());
  const json after = tracks();
  ASSERT_EQ(after.size(), before + 1) << after.dump();
  std::size_t aux_tracks = 0;
  for (const auto& track : after) aux_tracks += track.value("kind", "") == "aux" ? 1 : 0;
  EXPECT_EQ(aux_tracks, 1U) << after.dump();
  const auto now = undo();
  ASSERT_EQ(now.size(), steps + 1);

  // The list opens again and a second click on its box closes it without a pick.
  EXPECT_EQ(result(ui("ui.menu.invoke", {{"path", "Track > New..."}}))["dialog"], "new_tracks");
  const json again = inspect();
  click(again["dialog_window"][0].get<double>() + kTypeBox[0], again["dialog_window"][1].get<double>() + kTypeBox[1]);
  ASSERT_TRUE(drawn_menu().is_object());
  click(again["dialog_window"][0].get<double>() + kTypeBox[0], again["dialog_window"][1].get<double>() + kTypeBox[1]);
  EXPECT_TRUE(inspect()["outside_menu"].is_null()) << "the second click closes the list";
  result(ui("ui.key", {{"key", "Escape"}}));
  EXPECT_EQ(tracks().size(), before + 1);
}

}  // namespace outside_menu_program_test
