/*
 * Checks which page the MIDI window shows, how its page keys change the stored page, and how many
 * log rows its monitor lists. The window's body is drawn on the widget harness against a real
 * SoundApp, and the tests judge it by the labels and roles it announces. Those announcements
 * belong to a drawn frame, so the helpers draw one before they look. State set directly on the app
 * shows up with the next frame.
 */
#include "davud/ui/midi_setup/window.h"

#include <gtest/gtest.h>

#include <functional>

#include "davud/ui/midi_setup/cards.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/surface/desk.h"
#include "../widgets/widget_harness.h"

namespace midi_window_test {

using davud_kit::ui::Role;
using davud_ui::SoundApp;
namespace midi_in = davud_ui::midi_in;

// Has no inputs or outputs at all; it exists so that the app's MIDI service is not null.
class Ports final : public davud_ui::services::MidiPorts {
 public:
  std::vector<std::string> inputs() override { return {}; }
  std::vector<std::string> listen(const std::vector<std::string>& names, davud_ui::services::MidiCallback) override {
    return names;
  }
  std::vector<std::string> outputs() override { return {}; }
  bool send(const std::string&, std::span<const std::uint8_t>) override { return false; }
};

// With false the midi pointer stays null, and the fixtures pass that null test on to window_body()
// as its flag for ports.
davud_ui::services::Services with_ports(bool ports) {
  davud_ui::services::Services services;
  if (ports) services.midi = std::make_unique<Ports>();
  return services;
}

// The match is exact and case-sensitive, and whatever else is stored, the empty string included,
// falls back to the inputs page.
TEST(MidiWindowPages, OnlyTheExactNameSetupShowsTheSetupPage) {
  const struct {
    const char* stored;
    midi_in::WindowPage shown;
  } cases[] = {{"setup", midi_in::WindowPage::Setup},
               {"inputs", midi_in::WindowPage::Inputs},
               {"Inputs", midi_in::WindowPage::Inputs},
               {"Setup", midi_in::WindowPage::Inputs},
               {"", midi_in::WindowPage::Inputs}};
  for (const auto& c : cases) EXPECT_EQ(midi_in::page_shown(c.stored), c.shown) << c.stored;
}

// The parameter says whether the app has a MIDI service, so each test here runs once without ports
// and once with them.
class MidiWindow : public ::testing::TestWithParam<bool> {
 protected:
  widgets_test::Frames frames;
  SoundApp app{davud_engine::Engine{}, nullptr, with_ports(GetParam())};
  // Reads the app again on each call, so a page changed between two frames is picked up without
  // building the function anew.
  std::function<void()> ui = [this] {
    ImGui::SetCursorScreenPos(ImVec2(10, 10));
    ImGui::BeginChild("midi", ImVec2(540, 1600));
    midi_in::window_body(app.core, *app.desk, app.services.midi != nullptr, frames.kit());
    ImGui::EndChild();
  };
  // Draws a frame to get current places, then clicks the centre of the widget found. Returns
  // false, with no click made, if no widget has that name and role.
  bool click(std::string_view name, Role role) {
    frames.frame(ui);
    const auto* node = frames.find(name, role);
    if (node == nullptr) return false;
    frames.click(node->rect.center_x(), node->rect.center_y(), ui);
    return true;
  }
  // Looks for the label under whatever role, in a frame drawn for this question.
  bool shows(std::string_view label) {
    frames.frame(ui);
    for (const auto& node : frames.kit().access().nodes()) {
      if (node.label == label) return true;
    }
    return false;
  }
};

TEST_P(MidiWindow, ThePageKeysSwitchTheStoredPageWithOrWithoutPorts) {
  const bool ports = GetParam();
  EXPECT_EQ(app.state.midi_setup_page, "inputs");
  // "MIDI thru" marks the inputs page, but it is there only with ports, so the expected answer is
  // the parameter itself.
  EXPECT_EQ(shows("MIDI thru"), ports) << "the Input Devices page";
  ASSERT_TRUE(click("Setup", Role::Button));
  EXPECT_EQ(app.state.midi_setup_page, "setup");
  EXPECT_FALSE(shows("MIDI thru"));
  ASSERT_TRUE(click("Input Devices", Role::Button));
  EXPECT_EQ(app.state.midi_setup_page, "inputs");
  // A page stored under another spelling shows the Input Devices page.
  app.state.midi_setup_page = "Inputs";
  // The stored text was set behind the window's back; the frame drawn inside shows() is what makes
  // the fallback visible.
  EXPECT_EQ(shows("MIDI thru"), ports);
}

INSTANTIATE_TEST_SUITE_P(PortsOrNot, MidiWindow, ::testing::Bool());

class MidiMonitor : public ::testing::Test {
 protected:
  widgets_test::Frames frames;
  SoundApp app{davud_engine::Engine{}, nullptr, with_ports(true)};
  // Draws the window once and counts the rows by their announced label, which starts with "monitor
  // ". The role test keeps other kinds of widget with such a label out of the count.
  std::size_t monitor_rows() {
    frames.frame([this] {
      ImGui::BeginChild("midi", ImVec2(540, 1600));
      midi_in::window_body(app.core, *app.desk, app.services.midi != nullptr, frames.kit());
      ImGui::EndChild();
    });
    std::size_t rows = 0;
    for (const auto& node : frames.kit().access().nodes()) {
      if (node.label.starts_with("monitor ") && node.role == Role::Other) ++rows;
    }
    return rows;
  }
};

TEST_F(MidiMonitor, TheSetupPageShowsAtMostEightNewestMessages) {
  app.state.midi_setup_page = "setup";
  // The clock is set later than the logged time of 10.0, so the messages lie 40 seconds in the
  // past.
  app.desk->now = 50.0;
  const struct {
    std::size_t logged;
    // The cases sit on both sides of the limit: 8 logged messages give 8 rows, and 20 still give
    // 8.
    std::size_t rows;
  } cases[] = {{0, 0}, {3, 3}, {8, 8}, {20, 8}};
  for (const auto& c : cases) {
    // All cases share one app, so without this the messages of earlier cases would add to the
    // count.
    app.desk->log.clear();
    const std::vector<std::uint8_t> note{0x90, 60, 100};
    for (std::size_t i = 0; i < c.logged; ++i) app.desk->log.push_front({"Keys", midi_in::Said::of(note), 10.0});
    EXPECT_EQ(monitor_rows(), c.rows) << c.logged;
  }
}

}  // namespace midi_window_test
