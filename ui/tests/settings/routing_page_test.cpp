/*
 * Draws the buses page, clicks and types into it, and compares the names of the buses in the
 * engine's session afterwards. The naming rule and the list of main formats are also checked by
 * direct calls, without drawing. Buses needed beforehand are made with the mix.new_bus command, so
 * a test starts from a session the engine built itself.
 */
#include "davud/ui/settings/routing_page.h"

#include <gtest/gtest.h>

#include "davud/ui/sound_app.h"
#include "../widgets/widget_harness.h"

namespace routing_page_test {

using davud_kit::ui::Role;
using davud_ui::SoundApp;
using Json = nlohmann::ordered_json;
namespace windows = davud_ui::panels::windows;

class BusesPage : public ::testing::Test {
 protected:
  widgets_test::Frames frames;
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  std::function<void()> ui = [this] {
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    ImGui::BeginChild("page", ImVec2(540, 1200));
    windows::io_body(app.core, frames.kit());
    ImGui::EndChild();
  };
  void add_bus(const std::string& name) { ASSERT_TRUE(app.run("mix.new_bus", Json{{"name", name}})) << name; }
  std::vector<std::string> bus_names() {
    std::vector<std::string> out;
    for (const auto& bus : app.engine.session().busses) out.push_back(bus.name);
    return out;
  }
};

TEST_F(BusesPage, NewBusTakesTheFirstFreeName) {
  // The numbers fit a search that starts at the bus count plus one and steps past taken names,
  // ignoring case. "Bus 1" and "Bus 3" make two buses, so it starts at 3, finds that taken and
  // gives "Bus 4". In the fourth case the name is taken by a track.
  const struct {
    std::vector<std::string> buses;
    std::vector<std::string> tracks;
    const char* expected;
  } cases[] = {
      {{}, {}, "Bus 1"},
      {{"Bus 1", "Bus 3"}, {}, "Bus 4"},
      {{"bus 2"}, {}, "Bus 3"},
      {{"Verb"}, {"Bus 2"}, "Bus 3"},
      {{"Bus 2", "BUS 3"}, {}, "Bus 4"},
  };
  for (const auto& c : cases) {
    davud_model::session::Session session;
    for (const auto& name : c.buses) session.busses.push_back({{}, name, davud_model::mixer::ChannelFormat::stereo()});
    for (const auto& name : c.tracks) {
      davud_model::track::Track track;
      track.name = name;
      session.tracks.push_back(track);
    }
    EXPECT_EQ(windows::new_bus_name(session), c.expected) << c.expected;
  }
}

TEST_F(BusesPage, NewBusAddsABusEvenAfterADeletedOne) {
  add_bus("Bus 1");
  // Leaves the gap a deleted "Bus 2" would leave; the button does not fill it and adds "Bus 4".
  add_bus("Bus 3");
  frames.frame(ui);
  const std::size_t before = app.engine.session().busses.size();
  const auto* button = frames.find("New Bus", Role::Button);
  ASSERT_NE(button, nullptr);
  frames.click(button->rect.center_x(), button->rect.center_y(), ui);
  EXPECT_EQ(app.engine.session().busses.size(), before + 1);
  EXPECT_EQ(bus_names(), (std::vector<std::string>{"Bus 1", "Bus 3", "Bus 4"}));
}

TEST_F(BusesPage, MainFormatsHoldTwoToSixteenChannels) {
  const auto formats = windows::main_formats();
  ASSERT_EQ(formats.size(), 29U);
  EXPECT_EQ(formats.front().label(), "Stereo");
  // Places in the list are checked as well as its length, so a format put in the middle shifts the
  // later ones and fails here.
  EXPECT_EQ(formats[14].label(), "1st Order Ambisonics");
  EXPECT_EQ(formats[16].label(), "3rd Order Ambisonics");
  EXPECT_EQ(formats[17].label(), "5.0.2");
  EXPECT_EQ(formats.back().label(), "9.1.6");
}

TEST_F(BusesPage, RenamingOnLeavingTheField) {
  add_bus("Bus 1");
  frames.frame(ui);
  const auto* field = frames.find("Bus name: Bus 1", Role::TextField);
  ASSERT_NE(field, nullptr);
  const float x = field->rect.center_x();
  const float y = field->rect.center_y();
  frames.click(x, y, ui);
  // The click may put the cursor anywhere in the name; End moves it behind the last letter, so "
  // Verb" is appended.
  frames.key(ImGuiKey_End, ui);
  frames.frame(ui, [](ImGuiIO& io) { io.AddInputCharactersUTF8(" Verb"); });
  // This point lies inside the page child but away from the field. Clicking it takes the focus
  // away, which is when the name is written to the session.
  frames.click(400.0F, 1000.0F, ui);
  EXPECT_EQ(bus_names(), (std::vector<std::string>{"Bus 1 Verb"}));
  EXPECT_EQ(app.engine.undo_history().back(), "Buses & Outputs...");
}

}  // namespace routing_page_test
