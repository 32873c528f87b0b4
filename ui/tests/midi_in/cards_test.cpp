// The MIDI input cards: what each row says for a port, the monitor's rows and
// their freshness, and the Settings window's MIDI device part driven through
// the toolkit's event queue with a fake MIDI port service.

#include "davud/ui/midi_setup/cards.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "davud/ui/midi_setup/pages.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/frame/surface_desk.h"
#include "../widgets/widget_harness.h"

namespace midi_cards_test {

using davud_kit::ui::Role;
using davud_ui::SoundApp;
using davud_ui::midi_in::Log;
using davud_ui::midi_in::MonitorRow;
using davud_ui::midi_in::PortRow;
using davud_ui::midi_in::Prefs;
using davud_ui::midi_in::Said;
using davud_ui::midi_in::Wording;
using Bytes = std::vector<std::uint8_t>;
using Json = nlohmann::ordered_json;
namespace midi_in = davud_ui::midi_in;

// Taking the bytes by value lets the tests write a message as a braced list.
Said said(Bytes bytes) { return Said::of(bytes); }

TEST(MidiCards, PortRowsTellWhatEachPortDid) {
  Prefs prefs;
  // The preferences cover three situations: a port switched off, a port with a studio name, and a
  // name of nothing but spaces, which must fall back to the port's own name.
  prefs.off = {"Pads"};
  prefs.names = {{"Keys", "Stage piano"}, {"Blank", "   "}};
  // Newest first, as the live path keeps them; "Pads" spoke before it was switched off.
  const Log log{{"Keys", said({0x90, 60, 100}), 9.83},
                {"Blank", said({0xB0, 64, 127}), 5.0},
                {"Pads", said({0x99, 36, 90}), 9.99},
                {"Keys", said({0x80, 62, 0}), 1.0}};
  const std::vector<std::string> ports{"Keys", "Pads", "Quiet", "Blank"};
  // The two flags at the end of a row are whether the port is on and whether its light is lit. At
  // 10.0 the message from Keys is 0.17 s old and lit; at 10.02 it is 0.19 s old and dark. Pads
  // stays dark although its message is only 0.01 s old, because being off outweighs it. Keys shows
  // its newest message, the note at 9.83, and not the release at 1.0.
  const struct {
    Wording wording;
    double now;
    std::vector<PortRow> rows;
  } cases[] = {
      {Wording::InputDevices, 10.0,
       {{"Keys", "Stage piano", "C3  \u00b7  100", true, true},
        {"Pads", "Pads", "Not listened to", false, false},
        {"Quiet", "Quiet", "Play a key to see it here", true, false},
        {"Blank", "Blank", "Sustain  \u00b7  down", true, false}}},
      // 0.19 seconds after the message the light is out; the text stays however old.
      {Wording::InputDevices, 10.02,
       {{"Keys", "Stage piano", "C3  \u00b7  100", true, false},
        {"Pads", "Pads", "Not listened to", false, false},
        {"Quiet", "Quiet", "Play a key to see it here", true, false},
        {"Blank", "Blank", "Sustain  \u00b7  down", true, false}}},
      // The Settings window labels ports as they report themselves.
      {Wording::MidiDevices, 10.0,
       {{"Keys", "Keys", "C3  \u00b7  100", true, true},
        {"Pads", "Pads", "Off: not used for playing or recording", false, false},
        {"Quiet", "Quiet", "On: play a key to see it here", true, false},
        {"Blank", "Blank", "Sustain  \u00b7  down", true, false}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(midi_in::port_rows(ports, prefs, log, c.now, c.wording), c.rows) << c.now;
  }
}

TEST(MidiCards, MonitorShowsTheNewestUpToItsLimit) {
  Prefs prefs;
  prefs.names = {{"Gone", "Old synth"}};
  Log log;
  // Pushing to the front leaves message 19 first, stamped 19.0 and sent by Gone. The ports
  // alternate, so both kinds of label appear in the rows.
  for (int i = 0; i < 20; ++i) {
    log.push_front({i % 2 == 0 ? "Keys" : "Gone", said({0x90, static_cast<std::uint8_t>(40 + i), 64}),
                    static_cast<double>(i)});
  }
  const struct {
    std::size_t limit;
    double now;
    std::size_t rows;
    bool newest_fresh;
  } cases[] = {
      {midi_in::kWindowMonitorRows, 19.17, 8, true},
      {midi_in::kSettingsMonitorRows, 19.17, 4, true},
      {midi_in::kWindowMonitorRows, 19.19, 8, false},
  };
  // Message 18 is more than a second old at these times, so only the first row can be fresh: at
  // 19.17 it is, at 19.19 no longer.
  for (const auto& c : cases) {
    const auto rows = midi_in::monitor_rows(prefs, log, c.now, c.limit);
    ASSERT_EQ(rows.size(), c.rows) << c.limit;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Rows are named by their position and not by their port, so the same name means the newest
      // message in every frame. The `Section` tests find them by it.
      EXPECT_EQ(rows[i].name, "monitor " + std::to_string(i));
      EXPECT_EQ(rows[i].text, log[i].said.text()) << "newest at the top";
      // A studio name applies to a port that is gone.
      EXPECT_EQ(rows[i].label, log[i].port == "Gone" ? "Old synth" : "Keys");
      EXPECT_EQ(rows[i].fresh, i == 0 && c.newest_fresh) << i;
    }
  }
  EXPECT_TRUE(midi_in::monitor_rows(prefs, {}, 1.0, 8).empty());
  // Six messages fill six of eight rows but are cut to four in the Settings window. At 30.0 all of
  // them are over ten seconds old, so age dims a row but doesn't remove it.
  const Log six(log.begin(), log.begin() + 6);
  EXPECT_EQ(midi_in::monitor_rows(prefs, six, 30.0, midi_in::kWindowMonitorRows).size(), 6U);
  EXPECT_EQ(midi_in::monitor_rows(prefs, six, 30.0, midi_in::kSettingsMonitorRows).size(), 4U);
}

TEST(MidiCards, PlayedTracksAndLightColours) {
  using Words = midi_in::RowWords;
  EXPECT_EQ(midi_in::plays_said({}), (Words{"Nothing yet", "Record-arm a MIDI track to play it"}));
  EXPECT_EQ(midi_in::plays_said({"Bass", "Lead"}),
            (Words{"Bass, Lead", "The record-armed tracks, or the selected ones with MIDI thru"}));
  const std::string recording =
      "Record-arm a MIDI track (R) and press Record: what the devices that are on play is recorded on it";
  EXPECT_EQ(midi_in::recording_said({}), (Words{"Nothing yet", recording}));
  // The explanation stays the same whether or not a track is armed; only the label changes.
  EXPECT_EQ(midi_in::recording_said({"Bass", "Lead"}), (Words{"Bass, Lead", recording}));
  EXPECT_EQ(midi_in::light_colour(false), davud_ui::widgets::opaque(52, 222, 140));
  EXPECT_EQ(midi_in::light_colour(true), davud_ui::widgets::opaque(36, 160, 58));
  // The halo is the light's colour already multiplied by its alpha of 56 out of 255 and rounded:
  // 52, 222, 140 becomes 11, 49, 31.
  EXPECT_EQ(midi_in::halo_colour(false), (davud_ui::widgets::Rgba{11, 49, 31, 56}));
  EXPECT_EQ(midi_in::halo_colour(true), (davud_ui::widgets::Rgba{8, 35, 13, 56}));
}

TEST(MidiCards, RenameTrimsAndForgetsThePortsOwnName) {
  // One application serves all the cases, so each rename works on what the one before it left.
  // Typing the port's own name therefore has to remove the stored "Stage piano", not merely store
  // nothing. The 43 typed characters are cut to 40.
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  const struct {
    const char* typed;
    const char* stored;  // empty: no entry
  } cases[] = {
      {"  Stage piano ", "Stage piano"},
      {"Keys", ""},
      {"   ", ""},
      {"0123456789012345678901234567890123456789abc", "0123456789012345678901234567890123456789"},
      {"\u00e9t\u00e9", "\u00e9t\u00e9"},
  };
  for (const auto& c : cases) {
    midi_in::rename(app.core, "Keys", c.typed);
    const auto names = midi_in::stored_prefs(app.state).names;
    const auto it = names.find("Keys");
    // A missing entry and an empty one would look alike here; the Settings window test below
    // checks that clearing really removes the entry.
    EXPECT_EQ(it == names.end() ? std::string() : it->second, c.stored) << c.typed;
  }
}

// Opens whatever it is asked to and remembers only the latest list, so a test sees what is
// listened to at that moment. The callback is kept so that the test can speak for a port.
class FakePorts final : public davud_ui::services::MidiPorts {
public:
  std::vector<std::string> in;
  std::vector<std::string> listened;
  davud_ui::services::MidiCallback callback;
  std::vector<std::string> inputs() override { return in; }
  std::vector<std::string> listen(const std::vector<std::string>& names, davud_ui::services::MidiCallback cb) override {
    listened = names;
    callback = std::move(cb);
    return names;
  }
  std::vector<std::string> outputs() override { return {}; }
  bool send(const std::string&, std::span<const std::uint8_t>) override { return false; }
};

// The Settings window's MIDI device part in a toolkit frame, with the live
// MIDI path run before each frame as the application runs it.
class Section : public ::testing::Test {
 protected:
  widgets_test::Frames frames;
  FakePorts* ports = nullptr;
  std::unique_ptr<SoundApp> app;
  // The time moves only when a test adds to it, which makes the freshness of a message exact.
  double now = 1.0;

  // Without ports the MIDI service stays null, as in a program that has none, and `ports` stays
  // null too, so such a test must not use `play` or `listened`.
  void start(bool with_ports, std::vector<std::string> inputs) {
    davud_ui::services::Services services;
    if (with_ports) {
      auto fake = std::make_unique<FakePorts>();
      fake->in = std::move(inputs);
      ports = fake.get();
      services.midi = std::move(fake);
    }
    app = std::make_unique<SoundApp>(davud_engine::Engine{}, nullptr, std::move(services));
  }
  // Returns the frame's content as a function, because clicks and typing need to run the same
  // drawing as `draw`. It reads `now` anew in each frame, so a test can move the time between
  // frames.
  std::function<void()> drawing() {
    return [this] {
      // This has to come before the section is drawn: it scans the ports and takes in waiting
      // messages, so the rows show them in the same frame.
      davud_ui::surface::frame(*app, *app->desk, now);
      ImGui::SetCursorScreenPos(ImVec2(20, 20));
      // The page is far taller than its content needs, so rows and buttons aren't lost below its
      // edge.
      ImGui::BeginChild("page", ImVec2(540, 2000));
      midi_in::settings_section(app->core, *app->desk, app->services.midi != nullptr, frames.kit());
      ImGui::EndChild();
    };
  }
  void draw() { frames.frame(drawing()); }
  // What the row of that name says, label and explanation, as the last frame announced it.
  std::string row(std::string_view name) {
    // The value holds the label, a line break and the explanation. A missing row gives a readable
    // text, so the comparison fails with a message instead of following a null pointer.
    const auto* node = frames.find(name, Role::Label);
    return node == nullptr ? "(no row)" : node->value;
  }
  // Works only after a frame has been drawn with ports present, since the callback arrives through
  // `listen`.
  void play(const std::string& port, Bytes bytes) { (*ports->callback)(port, bytes); }
};

TEST_F(Section, WithoutMidiPortsOnlyTheExplanationIsShown) {
  start(false, {});
  draw();
  // The value begins with the line break because this row has no label, only an explanation.
  EXPECT_EQ(row("MIDI devices"), "\nMIDI keyboards are used in the desktop application.");
  EXPECT_EQ(frames.find("Monitor", Role::Label), nullptr);
  EXPECT_EQ(frames.find("Plays", Role::Label), nullptr);
  EXPECT_EQ(frames.find("Look for devices again", Role::Button), nullptr);
}

TEST_F(Section, WithNoPortTheNothingConnectedCardComesFirst) {
  start(true, {});
  draw();
  EXPECT_EQ(frames.find("MIDI devices", Role::Label), nullptr);
  EXPECT_EQ(frames.find("", Role::Label), nullptr) << "the nothing-connected row has no name";
  EXPECT_EQ(row("Plays"),
            "Nothing yet\nRecord-arm a MIDI track (R) and press Record: what the devices that are on play is "
            "recorded on it");
  EXPECT_EQ(row("Monitor"), "Nothing has come in yet\nPlay a key, move a wheel, press the pedal");
  // The button must be there even with no port, as it is how the user asks for a new look after
  // plugging something in.
  ASSERT_NE(frames.find("Look for devices again", Role::Button), nullptr);
}

TEST_F(Section, SwitchStopsListeningAndNamesFollowTheField) {
  start(true, {"Keys", "Pads"});
  draw();
  draw();
  EXPECT_EQ(ports->listened, (std::vector<std::string>{"Keys", "Pads"}));
  EXPECT_EQ(row("Keys"), "Keys\nOn: play a key to see it here");

  // A note arrives from the port thread; the row and the monitor show it, bright while fresh.
  play("Keys", {0x90, 60, 100});
  draw();
  EXPECT_EQ(row("Keys"), "Keys\nC3  \u00b7  100");
  // Two nodes share the name "monitor 0": this one carries the message and its freshness, the
  // label the port it came from.
  const auto* text = frames.find("monitor 0", Role::Other);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->value, "C3  \u00b7  100");
  EXPECT_TRUE(text->selected) << "fresh";
  EXPECT_EQ(row("monitor 0"), "Keys");
  // The message was taken in at 1.0, so at 1.2 it is past the 0.18 s for which it counts as fresh.
  now += 0.2;
  draw();
  EXPECT_FALSE(frames.find("monitor 0", Role::Other)->selected) << "dim at 0.18 seconds";
  EXPECT_EQ(row("Keys"), "Keys\nC3  \u00b7  100") << "the last message stays, however old";

  // A click on the switch turns the port off through the command; the next scan stops listening to it.
  const auto* knob = frames.find("Keys", Role::CheckBox);
  ASSERT_NE(knob, nullptr);
  EXPECT_TRUE(knob->checked);
  // The click lands on the middle of the switch as the last frame placed it, and goes through the
  // same drawing so that the section can react to it.
  frames.click(knob->rect.center_x(), knob->rect.center_y(), drawing());
  EXPECT_EQ(midi_in::stored_prefs(app->state).off, (std::vector<std::string>{"Keys"}));
  // The time still stands at 1.2, so the changed setting must take effect without waiting for the
  // regular two-second scan.
  draw();
  EXPECT_EQ(ports->listened, (std::vector<std::string>{"Pads"}));
  EXPECT_FALSE(frames.find("Keys", Role::CheckBox)->checked);
  // Being off takes the place of the last message in the row, although that message is still in
  // the monitor.
  EXPECT_EQ(row("Keys"), "Keys\nOff: not used for playing or recording");
  // Looked up again, because the frames drawn since then have announced the switch anew. The
  // second click must empty the off list.
  knob = frames.find("Keys", Role::CheckBox);
  frames.click(knob->rect.center_x(), knob->rect.center_y(), drawing());
  EXPECT_TRUE(midi_in::stored_prefs(app->state).off.empty());

  // Typing into the name field stores the trimmed studio name; the monitor uses it.
  const auto* field = frames.find("Studio name Keys", Role::TextField);
  ASSERT_NE(field, nullptr);
  // Clicking gives the field the keyboard, without which the characters below would go nowhere.
  frames.click(field->rect.center_x(), field->rect.center_y(), drawing());
  frames.frame(drawing(), [](ImGuiIO& io) { io.AddInputCharactersUTF8(" Stage piano "); });
  draw();
  EXPECT_EQ(midi_in::stored_prefs(app->state).names.at("Keys"), "Stage piano");
  // The message was logged before the name existed, so the monitor looks the name up when it draws
  // and doesn't keep it with the message.
  EXPECT_EQ(row("monitor 0"), "Stage piano");
  // Clearing it removes the name again.
  frames.frame(drawing(), [](ImGuiIO& io) {
    io.AddKeyEvent(ImGuiMod_Ctrl, true);
    io.AddKeyEvent(ImGuiKey_A, true);
  });
  // Ctrl is released ahead of Backspace, so the key arrives plain and deletes the text that Ctrl+A
  // selected.
  frames.frame(drawing(), [](ImGuiIO& io) {
    io.AddKeyEvent(ImGuiKey_A, false);
    io.AddKeyEvent(ImGuiMod_Ctrl, false);
    io.AddKeyEvent(ImGuiKey_Backspace, true);
  });
  // Releasing the key ends the press, so it doesn't stay down and repeat in later frames.
  frames.frame(drawing(), [](ImGuiIO& io) { io.AddKeyEvent(ImGuiKey_Backspace, false); });
  draw();
  // The whole entry has to be gone, not left with an empty name; only then does the port's own
  // name return.
  EXPECT_TRUE(midi_in::stored_prefs(app->state).names.empty());
  EXPECT_EQ(row("monitor 0"), "Keys");
}

}  // namespace midi_cards_test
