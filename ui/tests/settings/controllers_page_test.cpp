/*
 * Checks the controllers page in two layers. The first tests call the rules behind the rows
 * directly and compare labels, order and choices with tables. The later ones draw the page for an
 * app with a fake MIDI backend, click controls, and read back the preferences that the page stored
 * as JSON in the app state. Port names and the clock are written straight into the desk, and MIDI
 * messages are handed to the learning state, so no hardware takes part. Controls and reported rows
 * come from a drawn frame, so the helpers draw one before they look.
 */
#include "davud/ui/settings/controllers_page.h"

#include <gtest/gtest.h>

#include <functional>

#include "davud/json/value_codec.h"
#include "davud/ui/settings/controllers_rows.h"
#include "davud/ui/frame/hosts_settings.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/surface/desk.h"
#include "../widgets/widget_harness.h"

namespace controllers_page_test {

using davud_kit::ui::Role;
using davud_ui::SoundApp;
using Json = nlohmann::ordered_json;
namespace surface = davud_ui::surface;
namespace page = davud_ui::surface::page;
namespace learn = davud_ui::surface::learn;
using surface::Device;
using surface::Kind;

const std::string kDot = "  \u00b7  ";

// Sets only the five fields given here; the others keep their defaults. Comparing a stored device
// with the result therefore also checks that no key assignments or other extras were added.
Device device(Kind kind, std::string input, std::string output = "", bool on = true, bool focus = false) {
  Device d;
  d.kind = kind;
  d.input = std::move(input);
  d.output = std::move(output);
  d.on = on;
  d.focus = focus;
  return d;
}

// ---- the rules behind the rows ----

TEST(ControllersRows, FoundPortsLeaveOutPortsAnyDeviceUses) {
  // The kind is judged from the port name, and names that suggest no surface, such as "Keys", are
  // not offered. The results keep the order of the inputs.
  const struct {
    std::vector<std::string> inputs;
    std::vector<Device> devices;
    std::vector<page::Found> found;
  } cases[] = {
      {{"Keys", "MCU Pro In", "HUI Port"}, {}, {{"MCU Pro In", Kind::Mackie}, {"HUI Port", Kind::Hui}}},
      // A device that is off still owns its port.
      {{"MCU Pro In", "X-Touch Ext"}, {device(Kind::Mackie, "MCU Pro In", "", false)}, {{"X-Touch Ext", Kind::Extender}}},
      {{"Keys", "Pads"}, {}, {}},
      // Names compare byte for byte.
      {{"MCU Pro In"}, {device(Kind::Mackie, "mcu pro in")}, {{"MCU Pro In", Kind::Mackie}}},
  };
  for (const auto& c : cases) EXPECT_EQ(page::found_ports(c.inputs, c.devices), c.found) << c.inputs.front();
}

TEST(ControllersRows, AddSurfaceTakesTheFirstFreeInputAndItsTwin) {
  const std::vector<std::string> outputs{"MCU Pro Out", "Keys"};
  // The first free input is taken even when it does not look like a surface: with "MCU Pro In" in
  // use, "Keys" becomes a Mackie Control. The output is the one whose name pairs with the input,
  // "MCU Pro In" with "MCU Pro Out" or "Keys" with "Keys"; "HUI In" has no partner and gets none.
  const struct {
    std::vector<std::string> inputs;
    std::vector<Device> devices;
    Kind kind;
    std::string input;
    std::string output;
  } cases[] = {
      {{"MCU Pro In", "Keys"}, {}, Kind::Mackie, "MCU Pro In", "MCU Pro Out"},
      {{"MCU Pro In", "Keys"}, {device(Kind::Mackie, "MCU Pro In")}, Kind::Mackie, "Keys", "Keys"},
      {{"HUI In"}, {}, Kind::Hui, "HUI In", ""},
      // Every port taken, or none listed: an empty input, as a Mackie Control.
      {{"HUI In"}, {device(Kind::Hui, "HUI In")}, Kind::Mackie, "", ""},
      {{}, {}, Kind::Mackie, "", ""},
  };
  for (const auto& c : cases) {
    const Device made = page::new_surface(c.inputs, c.devices, outputs);
    EXPECT_EQ(made.kind, c.kind) << c.input;
    EXPECT_EQ(made.input, c.input);
    EXPECT_EQ(made.output, c.output) << c.input;
    EXPECT_TRUE(made.on);
    EXPECT_FALSE(made.focus);
    EXPECT_TRUE(made.keys.empty());
  }
}

TEST(ControllersRows, HeaderRowsSayKindPortsAndOneFader) {
  // Without an input the row asks for the ports instead of showing an arrow. Without an output it
  // says what that means for the user, and the one-fader setting adds to the label, not to the
  // explanation.
  const struct {
    Device device;
    std::string label;
    std::string explanation;
  } cases[] = {
      {device(Kind::Mackie, ""), "Mackie Control", "Choose its MIDI input and output"},
      {device(Kind::Extender, "XT In", "XT Out"), "Mackie Control Extender", "XT In  \u2192  XT Out"},
      {device(Kind::Hui, "HUI In"), "HUI", "HUI In  \u2192  no output: nothing shows on it"},
      {device(Kind::Mackie, "Unit", "Unit", true, true), "Mackie Control" + kDot + "one fader", "Unit  \u2192  Unit"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(page::header_label(c.device), c.label);
    EXPECT_EQ(page::header_explanation(c.device), c.explanation);
  }
}

TEST(ControllersRows, TheLightFollowsTheDevicesOwnPortForATimeAfterItsLastMessage) {
  // "Other" was heard at 9.95, only 0.05 s before 10.0, so a light that took the latest message of
  // any port would be wrongly lit for "Silent". "Unit" was heard at 9.85, which makes 10.05 the
  // first moment it is dark.
  const std::vector<surface::Heard> heard{{"Other", "CC 1", 9.95}, {"Unit", "C3", 9.85}};
  const struct {
    bool on;
    double now;
    std::string input;
    bool lit;
  } cases[] = {
      {true, 10.0, "Unit", true},     // 0.15 s ago
      {true, 10.049, "Unit", true},   // just under 0.2 s
      {true, 10.05, "Unit", false},   // 0.2 s: dark
      {false, 10.0, "Unit", false},   // a device that is off stays dark
      {true, 10.0, "Silent", false},  // nothing heard on its port
      {true, 10.0, "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(page::header_lit(device(Kind::Mackie, c.input, "", c.on), heard, c.now), c.lit) << c.now << " " << c.input;
  }
}

TEST(ControllersRows, PlaceSwapsWithANeighbourWithinTheList) {
  // The result is the new place of the moved device, which the page needs to keep its set-up open.
  // Moving off either end, or from a place beyond the list such as 5, gives no place and leaves
  // the order alone.
  const struct {
    std::size_t at;
    page::Side side;
    std::optional<std::size_t> moved;
    std::vector<std::string> order;
  } cases[] = {
      {0, page::Side::Left, std::nullopt, {"a", "b", "c"}},
      {0, page::Side::Right, 1, {"b", "a", "c"}},
      {2, page::Side::Left, 1, {"a", "c", "b"}},
      {2, page::Side::Right, std::nullopt, {"a", "b", "c"}},
      {5, page::Side::Left, std::nullopt, {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    // Built again for each case because the swap changes the list in place.
    std::vector<Device> devices{device(Kind::Mackie, "a"), device(Kind::Extender, "b"), device(Kind::Hui, "c")};
    EXPECT_EQ(page::swap_with(devices, c.at, c.side), c.moved);
    std::vector<std::string> order;
    for (const auto& d : devices) order.push_back(d.input);
    EXPECT_EQ(order, c.order) << c.at;
  }
}

TEST(ControllersRows, PortChooserShowsNoneTheNameOrNotConnected) {
  const std::vector<std::string> offered{"MCU In", "Keys"};
  EXPECT_EQ(page::port_shown("", offered), "None");
  EXPECT_EQ(page::port_shown("Keys", offered), "Keys");
  // A stored port that is not offered at the moment keeps its name and gets a note, so it can be
  // told apart from no choice at all.
  EXPECT_EQ(page::port_shown("Gone", offered), "Gone (not connected)");
}

// Headings carry an empty key. They are written as "# " and their label, so one list of strings
// can check headings and rows together, in order.
std::vector<std::string> keys_of(const std::vector<page::ActionEntry>& entries) {
  std::vector<std::string> keys;
  for (const auto& e : entries) keys.push_back(e.key.empty() ? "# " + e.label : e.key);
  return keys;
}

bool lists(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

TEST(ControllersRows, KeyRowsOfferNoLevelOrJogActionsButMenus) {
  const std::vector<std::string> menus{"Track > New Track"};
  // The first argument says whether continuous actions, the levels and the jog wheel, are offered;
  // a key can only press, so they are left out for it. A menu entry becomes an action by putting
  // "menu:" before its path.
  const auto keys = keys_of(page::action_entries(false, "", menus));
  for (const char* absent : {"volume", "pan", "send", "trim", "jog"}) EXPECT_FALSE(lists(keys, absent)) << absent;
  for (const char* present : {"play", "loop", "mute", "select", "undo", "menu:Track > New Track"}) {
    EXPECT_TRUE(lists(keys, present)) << present;
  }
  const auto every = keys_of(page::action_entries(true, "", menus));
  EXPECT_TRUE(lists(every, "volume") && lists(every, "jog"));
  // Each group's heading comes right before its first row; "Menus" last.
  EXPECT_EQ(every.front(), "# Transport");
  EXPECT_EQ(every[1], "play");
  const auto track = std::find(every.begin(), every.end(), "# Track");
  // Must stop the test when the heading is absent, because the next line reads the entry after it.
  ASSERT_NE(track, every.end());
  EXPECT_EQ(*(track + 1), "volume");
  // One menu path was passed in, so the last entry is that path and the heading stands second from
  // the end.
  EXPECT_EQ(every[every.size() - 2], "# Menus");
}

TEST(ControllersRows, SearchKeepsMatchingRowsTheirHeadingsAndAlwaysMenus) {
  const std::vector<std::string> menus{"Track > New Track", "Edit > Undo"};
  // The search ignores case and drops a heading when no row of its group is left, except "Menus",
  // which remains even for "zzz". "mute" also finds clear_mutes, and "undo" finds both the edit
  // action and the menu path.
  const struct {
    const char* search;
    std::vector<std::string> keys;
  } cases[] = {
      {"mute", {"# Track", "mute", "# Navigation", "clear_mutes", "# Menus"}},
      {"MUTE", {"# Track", "mute", "# Navigation", "clear_mutes", "# Menus"}},
      {"new track", {"# Menus", "menu:Track > New Track"}},
      {"undo", {"# Edit", "undo", "# Menus", "menu:Edit > Undo"}},
      {"zzz", {"# Menus"}},
  };
  for (const auto& c : cases) EXPECT_EQ(keys_of(page::action_entries(true, c.search, menus)), c.keys) << c.search;
}

TEST(ControllersRows, MenuWalkSkipsSeparatorsEmptyLabelsAndRecentProjects) {
  using davud_ui::menus::MenuNode;
  // A node holds a label, its full path and its children. Only end points are collected, so "File"
  // itself does not appear. A label that starts with "-" is a separator, and "Recent Projects" is
  // skipped together with everything below it.
  const std::vector<MenuNode> tree{
      {"File", "File",
       {{"New", "File > New", {}},
        {"-", "File > -", {}},
        {"Recent Projects", "File > Recent Projects", {{"a.dvd", "File > Recent Projects > a.dvd", {}}}},
        {"", "File > ", {}}}},
      {"Track", "Track", {{"New Track", "Track > New Track", {}}, {"-sep", "Track > -sep", {}}}},
  };
  std::vector<std::string> out;
  page::walk(tree, out);
  EXPECT_EQ(out, (std::vector<std::string>{"File > New", "Track > New Track"}));
  // The application's own menus have to obey the same rule, and must yield at least one path.
  const auto real = page::menu_paths();
  for (const auto& path : real) {
    EXPECT_EQ(path.find("Recent Projects"), std::string::npos) << path;
  }
  EXPECT_FALSE(real.empty());
}

TEST(ControllersRows, ReadingsOfferedFollowTheActionKindAndTheMessage) {
  using learn::MsgKind;
  using learn::Reads;
  // Despite its name this list includes the absolute reading, because a level action offers all
  // four for a control change or a pitch bend.
  const std::vector<Reads> relative{Reads::Absolute, Reads::Relative64, Reads::RelativeTwos, Reads::RelativeSign};
  const std::vector<Reads> switches{Reads::Toggle, Reads::Hold, Reads::Follow};
  // An action that merely fires, such as "play" or a menu entry, has nothing to choose. The same
  // goes for a level action on a note or a program change, and for an unknown action.
  const struct {
    const char* action;
    MsgKind heard;
    std::vector<Reads> offered;
  } cases[] = {
      {"mute", MsgKind::Note, switches},    {"mute", MsgKind::Cc, switches},
      {"play", MsgKind::Cc, {}},            {"menu:Edit > Undo", MsgKind::Cc, {}},
      {"volume", MsgKind::Cc, relative},    {"volume", MsgKind::Bend, relative},
      {"jog", MsgKind::Cc, relative},       {"volume", MsgKind::Note, {}},
      {"volume", MsgKind::Program, {}},     {"no_such_action", MsgKind::Cc, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(page::reads_offered(c.action, learn::Msg{c.heard, 0, 7}), c.offered) << c.action;
  }
}

TEST(ControllersRows, LearnedRowsSayMessagePortActionTargetAndSend) {
  // Channels, program numbers, places and sends are stored from 0 and shown from 1 or A: channel 9
  // is "Ch 10", program 4 is "Program 5", place 2 is "Track 3" and send 1 is "Send B". Controller
  // numbers are shown unchanged, and note 36 reads "C1". Actions without a target, such as "play",
  // show none.
  const struct {
    learn::Binding binding;
    std::string label;
    std::string explanation;
  } cases[] = {
      {{"Knobs", {learn::MsgKind::Cc, 0, 7}, learn::Reads::Absolute, "volume", {}, 0},
       "CC 7" + kDot + "Ch 1" + kDot + "Knobs", "Volume" + kDot + "Selected track"},
      {{"Pads", {learn::MsgKind::Note, 9, 36}, learn::Reads::Press, "play", {}, 0},
       "C1" + kDot + "Ch 10" + kDot + "Pads", "Play"},
      {{"Knobs", {learn::MsgKind::Cc, 1, 20}, learn::Reads::Absolute, "send", {learn::TargetOn::Place, 2}, 1},
       "CC 20" + kDot + "Ch 2" + kDot + "Knobs", "Send Level" + kDot + "Track 3" + kDot + "Send B"},
      {{"Knobs", {learn::MsgKind::Bend, 15, 0}, learn::Reads::Absolute, "pan", {learn::TargetOn::Strip, 0}, 0},
       "Pitch bend" + kDot + "Ch 16" + kDot + "Knobs", "Pan" + kDot + "Bank strip 1"},
      {{"Keys", {learn::MsgKind::Program, 0, 4}, learn::Reads::Press, "menu:Track > New Track", {}, 0},
       "Program 5" + kDot + "Ch 1" + kDot + "Keys", "Track \u203a New Track"},
      // An action this program does not know shows as it stands.
      {{"Keys", {learn::MsgKind::Cc, 0, 1}, learn::Reads::Absolute, "warp_drive", {}, 0},
       "CC 1" + kDot + "Ch 1" + kDot + "Keys", "warp_drive"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(page::learned_label(c.binding), c.label);
    EXPECT_EQ(page::learned_explanation(c.binding), c.explanation) << c.binding.action;
  }
}

TEST(ControllersRows, FeedbackRowsOnePerPortInByteOrder) {
  // "knobs" is used by two bindings but gets one row. Capitals come before small letters in byte
  // order, which puts "knobs" last.
  std::vector<learn::Binding> bindings(4);
  bindings[0].port = "knobs";
  bindings[1].port = "Pads";
  bindings[2].port = "knobs";
  bindings[3].port = "Keys";
  EXPECT_EQ(page::feedback_ports(bindings), (std::vector<std::string>{"Keys", "Pads", "knobs"}));

  surface::Prefs prefs;
  // With no entry stored, the output that pairs with the input is used and marked as automatic; a
  // port without a partner shows "None".
  const std::vector<std::string> outputs{"Knobs Out", "Other"};
  EXPECT_EQ(page::answer_shown(prefs, "Knobs In", outputs), "Knobs Out (automatic)");
  EXPECT_EQ(page::answer_shown(prefs, "Lonely", outputs), "None");
  // An empty entry is a choice of its own: it switches the answer off even though a matching
  // output exists. Removing the entry would bring the automatic output back.
  prefs.answer_on["Knobs In"] = "";
  EXPECT_EQ(page::answer_shown(prefs, "Knobs In", outputs), "None");
  prefs.answer_on["Knobs In"] = "Other";
  EXPECT_EQ(page::answer_shown(prefs, "Knobs In", outputs), "Other");
}

TEST(ControllersRows, AddReplacesTheSameMessageOnTheSamePortAtTheEnd) {
  surface::Prefs prefs;
  learn::Binding old_cc{"Knobs", {learn::MsgKind::Cc, 0, 7}, learn::Reads::Absolute, "pan", {}, 0};
  // Differs from the first binding in its port alone, so it has to survive when that one is
  // replaced.
  learn::Binding other_port = old_cc;
  other_port.port = "Faders";
  learn::Binding bend{"Knobs", {learn::MsgKind::Bend, 3, 1}, learn::Reads::Absolute, "volume", {}, 0};
  prefs.bindings = {old_cc, other_port, bend};
  surface::Live live;
  // Filled so that the emptying of both maps can be seen after the add.
  live.kept[0] = {};
  live.answers[1] = {0xB0, 7, 1};
  live.learning.pending = {"Knobs", {learn::MsgKind::Cc, 0, 7}, learn::Reads::Relative64, "volume", {}, 0};
  live.learning.caught_port = "Knobs";
  page::add_learned(prefs, live);
  // One binding was removed and one appended, so the count stays at three and the remaining two
  // move up.
  ASSERT_EQ(prefs.bindings.size(), 3U);
  EXPECT_EQ(prefs.bindings[0], other_port);
  EXPECT_EQ(prefs.bindings[1], bend);
  EXPECT_EQ(prefs.bindings[2].action, "volume");
  EXPECT_EQ(prefs.bindings[2].reads, learn::Reads::Relative64);
  EXPECT_TRUE(live.kept.empty() && live.answers.empty());
  // The learning state is back at its start, so the same message can't be added twice by accident.
  EXPECT_EQ(live.learning.pending, learn::Binding{});
  EXPECT_FALSE(live.learning.caught_port || live.learning.listening);
  // A pitch bend matches on its channel alone.
  live.learning.pending = {"Knobs", {learn::MsgKind::Bend, 3, 99}, learn::Reads::Absolute, "pan", {}, 0};
  page::add_learned(prefs, live);
  // The stored bend has number 1 and the new one 99, both on channel 3. They count as the same
  // message, so the old one is replaced and the count does not grow.
  ASSERT_EQ(prefs.bindings.size(), 3U);
  EXPECT_EQ(prefs.bindings.back().action, "pan");
}

TEST(ControllersRows, HoldSliderStepsByFiftyWithinItsRange) {
  const struct {
    // Rounds to the nearest 50, with the middle going up: 124 gives 100 and 125 gives 150. The
    // result is held within 100 to 2000, so 5 becomes 100 and 4000 becomes 2000.
    int value;
    std::uint32_t ms;
  } cases[] = {{100, 100}, {124, 100}, {125, 150}, {613, 600}, {2000, 2000}, {1990, 2000}, {5, 100}, {4000, 2000}};
  for (const auto& c : cases) EXPECT_EQ(page::hold_step(c.value), c.ms) << c.value;
}

TEST(ControllersRows, TargetsListFixedOnesStripsAndAtMost128ConsoleTracks) {
  davud_model::session::Session session;
  // Two tracks more than the list takes, so the limit is really reached.
  for (int i = 0; i < 130; ++i) {
    davud_model::track::Track track;
    track.id = davud_model::TrackId{static_cast<std::uint64_t>(i + 1)};
    track.name = "T" + std::to_string(i + 1);
    session.tracks.push_back(track);
  }
  const auto entries = page::target_entries(session);
  // Three fixed targets come first, then 16 strips at positions 3 to 18, so the first track is at
  // position 19. The exact size is asserted because the lines below index into the list.
  ASSERT_EQ(entries.size(), 3U + 16U + 128U);
  EXPECT_EQ(entries[0].label, "Selected track");
  EXPECT_EQ(entries[1].label, "Floating fader");
  EXPECT_EQ(entries[2].label, "Master track");
  EXPECT_EQ(entries[3].label, "Bank strip 1");
  EXPECT_EQ(entries[18].label, "Bank strip 16");
  EXPECT_EQ(entries[19].label, "Track 1" + kDot + "T1");
  EXPECT_EQ(entries.back().label, "Track 128" + kDot + "T128");
  EXPECT_EQ(page::target_shown({learn::TargetOn::Place, 1}, session), "Track 2" + kDot + "T2");
  // The place is stored, not the track, so a binding can point past the end of the session. It
  // then shows its number without a name.
  EXPECT_EQ(page::target_shown({learn::TargetOn::Place, 500}, session), "Track 501");
}

// ---- the page, driven through the toolkit's event queue ----

class Ports final : public davud_ui::services::MidiPorts {
 public:
  // Reports no ports of its own; the fixture writes the names the page should see into the desk
  // instead.
  std::vector<std::string> inputs() override { return {}; }
  // Returns every requested name and never calls the callback, so no message arrives unless a test
  // supplies it.
  std::vector<std::string> listen(const std::vector<std::string>& names, davud_ui::services::MidiCallback) override {
    return names;
  }
  std::vector<std::string> outputs() override { return {}; }
  bool send(const std::string&, std::span<const std::uint8_t>) override { return false; }
};

// The presence of a MIDI service is what makes the page show its cards; without one it draws the
// desktop note only.
davud_ui::services::Services with_ports() {
  davud_ui::services::Services services;
  services.midi = std::make_unique<Ports>();
  return services;
}

class ControllersPage : public ::testing::Test {
 protected:
  // "MCU Pro In" looks like a surface and "Knobs" does not, so the page starts with exactly one
  // found port. Both have a matching output for the tests that need one.
  ControllersPage() {
    app.desk->inputs = {"MCU Pro In", "Knobs"};
    app.desk->station.live.outputs = {"MCU Pro Out", "Knobs Out"};
    app.desk->now = 100.0;
  }
  widgets_test::Frames frames;
  SoundApp app{davud_engine::Engine{}, nullptr, with_ports()};
  // Draws the page as one frame's work, reading the app afresh each time, so a change made between
  // two frames shows in the next. The region is 4000 high to leave the lower cards within reach of
  // a click.
  std::function<void()> ui = [this] {
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    ImGui::BeginChild("page", ImVec2(560, 4000));
    page::section(app.core, davud_ui::frame::controllers_page(app), frames.kit());
    ImGui::EndChild();
  };
  // Decodes what the page wrote into the app state. If that fails, the failure is recorded with
  // the JSON text and default preferences are returned, so the caller goes on with empty lists.
  surface::Prefs stored() {
    auto prefs = surface::prefs_from_json(app.state.controllers);
    EXPECT_TRUE(prefs.has_value()) << app.state.controllers.dump();
    return prefs ? *prefs : surface::Prefs{};
  }
  // Clicks a control of that name and role; false when the page drew none.
  bool click(std::string_view name, Role role = Role::Button) {
    // Drawn first, so that the search sees the state as it is now and not as it was before the
    // last change.
    frames.frame(ui);
    const auto* node = frames.find(name, role);
    if (node == nullptr) return false;
    frames.click(node->rect.center_x(), node->rect.center_y(), ui);
    return true;
  }
  // Clicks a control the report places in a card's rows.
  bool click_in(std::string_view card, std::string_view text) {
    // Some names, such as "Add", occur in more than one card, and a search by name and role can't
    // tell them apart. The page's own report knows the card of each control.
    frames.frame(ui);
    const Json shown = page::report(davud_ui::frame::controllers_page(app));
    for (const auto& row : shown["rows"]) {
      if (row["card"] != card) continue;
      for (const auto& control : row["controls"]) {
        if (control["text"] != text) continue;
        const auto& r = control["rect"];
        // The rectangle is left, top, right, bottom, so these sums halve to its middle.
        frames.click((r[0].get<float>() + r[2].get<float>()) / 2, (r[1].get<float>() + r[3].get<float>()) / 2, ui);
        return true;
      }
    }
    return false;
  }
  // The words of the rows the page drew in its last frame, by card.
  std::vector<std::string> rows_of(std::string_view card) {
    // The report describes the last drawn frame, so one is drawn before asking. Each row comes
    // back as "label|explanation"; a row without an explanation ends in "|".
    frames.frame(ui);
    std::vector<std::string> out;
    const Json shown = page::report(davud_ui::frame::controllers_page(app));
    for (const auto& row : shown["rows"]) {
      if (row["card"] == card) out.push_back(row["label"].get<std::string>() + "|" + row["explanation"].get<std::string>());
    }
    return out;
  }
};

TEST_F(ControllersPage, WithoutMidiPortsOnlyTheDesktopNoteShows) {
  // Built without services, unlike the fixture's app, so there is no MIDI backend.
  SoundApp bare{davud_engine::Engine{}, nullptr, {}};
  frames.frame([&] { page::section(bare.core, davud_ui::frame::controllers_page(bare), frames.kit()); });
  const auto shown = page::report(davud_ui::frame::controllers_page(bare))["rows"];
  ASSERT_EQ(shown.size(), 1U);
  EXPECT_EQ(shown[0]["card"], "CONTROL SURFACES");
  EXPECT_EQ(shown[0]["label"], "");
  EXPECT_EQ(shown[0]["explanation"], "Controllers are used in the desktop application.");
  EXPECT_EQ(frames.find("Add Surface", Role::Button), nullptr);
}

TEST_F(ControllersPage, FoundPortAddOpensItsSetUpAndAsksForThePortsAgain) {
  EXPECT_EQ(rows_of("FOUND"),
            (std::vector<std::string>{"MCU Pro In|Looks like a surface that speaks Mackie Control"}));
  EXPECT_EQ(rows_of("CONTROL SURFACES").front(),
            "None yet|Mackie Control, its extenders and HUI: add the surface, then choose its MIDI ports");
  // Cleared first, so that finding it set below proves the click did it.
  app.desk->look_again = false;
  ASSERT_TRUE(click("Add"));
  const auto prefs = stored();
  ASSERT_EQ(prefs.devices.size(), 1U);
  EXPECT_EQ(prefs.devices[0], device(Kind::Mackie, "MCU Pro In", "MCU Pro Out"));
  // The set-up is remembered as an index into the device list, and the new device is at 0.
  EXPECT_EQ(app.surface_set_up, 0U);
  EXPECT_TRUE(app.desk->look_again);
  EXPECT_TRUE(rows_of("FOUND").empty());
  // The set-up rows of a Mackie Control: ports, one fader and the twelve keys; no place with one device.
  const auto rows = rows_of("CONTROL SURFACES");
  EXPECT_EQ(rows[0], "Mackie Control|MCU Pro In  \u2192  MCU Pro Out");
  EXPECT_EQ(rows[1], "Protocol|");
  EXPECT_EQ(rows[2], "MIDI input|");
  EXPECT_EQ(rows[3], "MIDI output|");
  EXPECT_EQ(rows[4], "One fader|A unit with a single fader: it follows the selected track, or the floating fader");
  // Row 0 is the header, 1 to 3 are the protocol and both ports, and 4 is the one-fader switch.
  // The twelve keys then fill 5 to 16, which leaves 17 for "Add Surface" and makes 18 in all.
  const std::vector<std::string> keys(rows.begin() + 5, rows.begin() + 17);
  EXPECT_EQ(keys, (std::vector<std::string>{"F1|", "F2|", "F3|", "F4|", "F5|", "F6|", "F7|", "F8|", "Footswitch 1|",
                                            "Footswitch 2|", "Cancel|", "Enter|"}));
  EXPECT_EQ(rows.size(), 18U) << "the Add Surface row last";
  // Each key row shows the device's own action, else the built-in one.
  frames.frame(ui);
  // The name is made of the device's index and the key's own name, so it changes when the device
  // moves.
  const auto* foot = frames.find("surface_key:0:foot2", Role::ComboBox);
  ASSERT_NE(foot, nullptr);
  EXPECT_EQ(foot->value, "Record");
}

TEST_F(ControllersPage, SetUpDoneRemoveAndPlaceMoveTheOpenSetUp) {
  // Written straight into the state, so the test starts from three devices without going through
  // the page.
  app.state.controllers = surface::to_json(surface::Prefs{
      {device(Kind::Mackie, "MCU Pro In"), device(Kind::Extender, "XT", "", true), device(Kind::Hui, "HUI")}});
  ASSERT_TRUE(click("Set Up"));
  // Three devices are listed, and the click is expected to reach the button of the first.
  EXPECT_EQ(app.surface_set_up, 0U);
  // An extender has no key rows and no one-fader row; with three devices it has a place.
  app.surface_set_up = 1;
  auto rows = rows_of("CONTROL SURFACES");
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "Place|Left to right, as the surfaces stand on the desk"), 1);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "F1|"), 0);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "One fader|A unit with a single fader: it follows the selected "
                                                 "track, or the floating fader"),
            0);
  ASSERT_TRUE(click("Right"));
  // Right moves the extender from place 1 to 2. If the index stayed at 1, the rows would now
  // belong to the HUI.
  EXPECT_EQ(app.surface_set_up, 2U) << "the set-up follows the moved device";
  EXPECT_EQ(stored().devices[2].kind, Kind::Extender);
  // On the last place "Right" does nothing.
  ASSERT_TRUE(click("Right"));
  EXPECT_EQ(app.surface_set_up, 2U);
  EXPECT_EQ(stored().devices[2].kind, Kind::Extender);
  ASSERT_TRUE(click("Left"));
  EXPECT_EQ(stored().devices[1].kind, Kind::Extender);
  EXPECT_EQ(app.surface_set_up, 1U);
  ASSERT_TRUE(click("Done"));
  EXPECT_FALSE(app.surface_set_up);
  // Removing any device closes an open set-up.
  app.surface_set_up = 2;
  ASSERT_TRUE(click("Remove"));
  // Removal shifts the later devices down. Two are left here, so the old index 2 would point past
  // the end.
  EXPECT_FALSE(app.surface_set_up);
  EXPECT_EQ(stored().devices.size(), 2U);
}

TEST_F(ControllersPage, TheSwitchTurnsADeviceOffAndAsksForThePortsAgain) {
  app.state.controllers = surface::to_json(surface::Prefs{{device(Kind::Hui, "HUI")}});
  // Cleared so that the check below can only be met by the click. Turning a device off changes
  // which inputs are needed, so the ports have to be asked for again.
  app.desk->look_again = false;
  ASSERT_TRUE(click("HUI", Role::CheckBox));
  EXPECT_FALSE(stored().devices[0].on);
  EXPECT_TRUE(app.desk->look_again);
}

TEST_F(ControllersPage, AddSurfaceWithEveryPortTakenAsksForPorts) {
  // Both inputs the fixture offers are in use, so the new device gets an empty input and its
  // set-up opens for the user to choose one.
  app.state.controllers = surface::to_json(surface::Prefs{{device(Kind::Mackie, "MCU Pro In"), device(Kind::Hui, "Knobs")}});
  ASSERT_TRUE(click("Add Surface"));
  const auto prefs = stored();
  ASSERT_EQ(prefs.devices.size(), 3U);
  EXPECT_EQ(prefs.devices[2], device(Kind::Mackie, ""));
  EXPECT_EQ(app.surface_set_up, 2U);
}

TEST_F(ControllersPage, ChoosingNoneAsOutputStoresAnEmptyOutput) {
  app.state.controllers = surface::to_json(surface::Prefs{{device(Kind::Hui, "HUI", "Knobs Out")}});
  app.surface_set_up = 0;
  ASSERT_TRUE(click("surface_out:0", Role::ComboBox));
  // Cleared between opening the list and choosing, so only the choice itself is judged.
  app.desk->look_again = false;
  ASSERT_TRUE(click("None", Role::ListBox));
  EXPECT_EQ(stored().devices[0].output, "");
  EXPECT_FALSE(app.desk->look_again) << "an output does not change which inputs are listened to";
  EXPECT_EQ(rows_of("CONTROL SURFACES").front(), "HUI|HUI  \u2192  no output: nothing shows on it");
}

TEST_F(ControllersPage, LearnCatchAndAddStoresTheBinding) {
  EXPECT_EQ(rows_of("MIDI LEARN"),
            (std::vector<std::string>{"Learn|Any knob, fader, pad or key of any controller, for any action"}));
  ASSERT_TRUE(click("Learn"));
  EXPECT_TRUE(app.desk->station.live.learning.listening);
  EXPECT_EQ(rows_of("MIDI LEARN"),
            (std::vector<std::string>{"Learn|Move a knob or a fader, or press a key, on the controller"}));
  // The surface pass catches a control change whose last value was 127.
  const std::vector<std::uint8_t> bytes{0xB0, 21, 127};
  surface::capture(app.desk->station.live.learning, "Knobs", *learn::of(bytes));
  // Catching a message adds the rows for action, target and reading. The last row, "|", has
  // neither label nor explanation.
  EXPECT_EQ(rows_of("MIDI LEARN"), (std::vector<std::string>{"Learn|CC 21" + kDot + "Ch 1" + kDot + "Knobs", "Does|",
                                                             "Acts on|", "Reads as|", "|"}));
  // Seen as a seven-bit two's complement number, 127 is -1, one step back of an endless knob. The
  // reading is guessed from that.
  EXPECT_EQ(app.desk->station.live.learning.pending.reads, learn::Reads::RelativeTwos);
  // The readings offered for a level action, the guessed one selected.
  ASSERT_TRUE(click("learn_reads", Role::ComboBox));
  const auto* endless = frames.find("Endless (1 and 127)", Role::ListBox);
  ASSERT_NE(endless, nullptr);
  EXPECT_TRUE(endless->selected);
  EXPECT_NE(frames.find("Endless (64 is still)", Role::ListBox), nullptr);
  EXPECT_EQ(frames.find("On while held", Role::ListBox), nullptr);
  // Closes the open list, which would otherwise lie over the controls clicked next.
  frames.key(ImGuiKey_Escape, ui);
  // Acts on the second console track.
  app.engine.ensure_master();
  ASSERT_TRUE(app.run("track.new", Json{{"kind", "audio"}, {"name", "Kick"}}));
  // The second audio track, so it is shown as "Track 2" and stored as place 1.
  ASSERT_TRUE(app.run("track.new", Json{{"kind", "audio"}, {"name", "Bass"}}));
  ASSERT_TRUE(click("learn_target", Role::ComboBox));
  ASSERT_TRUE(click("Track 2" + kDot + "Bass", Role::ListBox));
  // "MCU Pro In" is still offered under FOUND with an "Add" of its own, so the card has to be
  // named.
  ASSERT_TRUE(click_in("MIDI LEARN", "Add"));
  const auto prefs = stored();
  ASSERT_EQ(prefs.bindings.size(), 1U);
  // The action was never touched, so "volume" is what learning starts with; the reading is the
  // guess made from the value 127.
  EXPECT_EQ(prefs.bindings[0],
            (learn::Binding{"Knobs", {learn::MsgKind::Cc, 0, 21}, learn::Reads::RelativeTwos, "volume",
                            {learn::TargetOn::Place, 1}, 0}));
  EXPECT_TRUE(app.desk->look_again);
  // The learned row names the place only, without the "Bass" shown in the chooser. The port also
  // gets one row for its answers.
  EXPECT_EQ(rows_of("LEARNED"),
            (std::vector<std::string>{"CC 21" + kDot + "Ch 1" + kDot + "Knobs|Volume" + kDot + "Track 2",
                                      "Lights and faders of Knobs|Lights and faders answered on"}));
  // After "Add" the card starts over.
  EXPECT_EQ(rows_of("MIDI LEARN"),
            (std::vector<std::string>{"Learn|Any knob, fader, pad or key of any controller, for any action"}));
}

TEST_F(ControllersPage, ANoteLimitsTheActionsAndCancelForgetsIt) {
  ASSERT_TRUE(click("Learn"));
  // 0x99 is a note-on on channel 10, and note 36 is shown as "C1".
  const std::vector<std::uint8_t> bytes{0x99, 36, 90};
  surface::capture(app.desk->station.live.learning, "Knobs", *learn::of(bytes));
  // No "Reads as" for the default volume read from a note: it is read as a press.
  EXPECT_EQ(rows_of("MIDI LEARN"),
            (std::vector<std::string>{"Learn|C1" + kDot + "Ch 10" + kDot + "Knobs", "Does|", "Acts on|", "|"}));
  ASSERT_TRUE(click("learn_action", Role::ComboBox));
  // The default action is volume, yet the list leaves it out, because a note can't set a level.
  EXPECT_EQ(frames.find("Volume", Role::ListBox), nullptr);
  ASSERT_NE(frames.find("Mute", Role::ListBox), nullptr);
  ASSERT_TRUE(click("Mute", Role::ListBox));
  EXPECT_EQ(app.desk->station.live.learning.pending.action, "mute");
  // Choosing an on/off action replaces the reading taken before with its usual one, a change at
  // each press.
  EXPECT_EQ(app.desk->station.live.learning.pending.reads, learn::Reads::Toggle);
  ASSERT_TRUE(click("learn_reads", Role::ComboBox));
  for (const char* offered : {"Each press switches", "On while held", "As the controller says"}) {
    EXPECT_NE(frames.find(offered, Role::ListBox), nullptr) << offered;
  }
  frames.key(ImGuiKey_Escape, ui);
  ASSERT_TRUE(click("Cancel"));
  EXPECT_FALSE(app.desk->station.live.learning.caught_port);
  EXPECT_EQ(app.desk->station.live.learning.pending, learn::Binding{});
  // The state is null as long as nothing was stored, and is then not decoded at all. Either way
  // the cancelled binding must not be in it.
  EXPECT_TRUE(app.state.controllers.is_null() || stored().bindings.empty());
}

TEST_F(ControllersPage, TypingInTheActionSearchNarrowsTheList) {
  ASSERT_TRUE(click("Learn"));
  const std::vector<std::uint8_t> bytes{0xB0, 7, 64};
  surface::capture(app.desk->station.live.learning, "Knobs", *learn::of(bytes));
  ASSERT_TRUE(click("learn_action", Role::ComboBox));
  ASSERT_NE(frames.find("Volume", Role::ListBox), nullptr);
  ASSERT_TRUE(click("Search", Role::TextField));
  // The text is queued as input of this frame, and one more frame is drawn before the list is
  // searched.
  frames.frame(ui, [](ImGuiIO& io) { io.AddInputCharactersUTF8("MUTE"); });
  frames.frame(ui);
  EXPECT_EQ(frames.find("Volume", Role::ListBox), nullptr);
  EXPECT_NE(frames.find("Mute", Role::ListBox), nullptr);
  // Stays because its label contains "mute" once case is ignored.
  EXPECT_NE(frames.find("Clear All Mutes", Role::ListBox), nullptr);
  ASSERT_TRUE(click("Mute", Role::ListBox));
  EXPECT_EQ(app.desk->station.live.learning.pending.action, "mute");
  EXPECT_EQ(app.desk->station.live.learning.pending.reads, learn::Reads::Toggle);
}

TEST_F(ControllersPage, RemovingALearnedBindingRunsTheCommand) {
  surface::Prefs prefs;
  prefs.bindings = {{"Knobs", {learn::MsgKind::Cc, 0, 7}, learn::Reads::Absolute, "volume", {}, 0},
                    {"Knobs", {learn::MsgKind::Cc, 0, 8}, learn::Reads::Absolute, "send", {}, 2}};
  app.state.controllers = surface::to_json(prefs);
  // Row 1 is the second binding; its send number 2 is shown as "Send C".
  EXPECT_EQ(rows_of("LEARNED")[1], "CC 8" + kDot + "Ch 1" + kDot + "Knobs|Send Level" + kDot + "Selected track" + kDot +
                                       "Send C");
  // Each binding has a "Remove", and the first is the one hit, so CC 7 goes and CC 8 is left.
  ASSERT_TRUE(click("Remove"));
  const auto left = stored();
  ASSERT_EQ(left.bindings.size(), 1U);
  EXPECT_EQ(left.bindings[0].msg.number, 8);
}

TEST_F(ControllersPage, FeedbackChoicesKeepNoneAndAutomaticRemovesTheEntry) {
  surface::Prefs prefs;
  prefs.bindings = {{"Knobs", {learn::MsgKind::Cc, 0, 7}, learn::Reads::Absolute, "volume", {}, 0}};
  app.state.controllers = surface::to_json(prefs);
  const std::string combo = "answer_on:Knobs";
  ASSERT_TRUE(click(combo, Role::ComboBox));
  ASSERT_TRUE(click("None", Role::ListBox));
  // "None" is kept as an entry with empty text. Without the entry the port would fall back to its
  // automatic output.
  EXPECT_EQ(stored().answer_on, (std::map<std::string, std::string>{{"Knobs", ""}}));
  // Planted so that its disappearance can be seen. These are values already sent; keeping them
  // would leave the newly chosen output without the current state.
  app.desk->station.live.answers[0] = {0xB0, 7, 1};
  ASSERT_TRUE(click(combo, Role::ComboBox));
  ASSERT_TRUE(click("MCU Pro Out", Role::ListBox));
  EXPECT_EQ(stored().answer_on.at("Knobs"), "MCU Pro Out");
  EXPECT_TRUE(app.desk->station.live.answers.empty()) << "the new output is sent everything again";
  ASSERT_TRUE(click(combo, Role::ComboBox));
  ASSERT_TRUE(click("Automatic", Role::ListBox));
  // "Automatic" is the absence of an entry, so choosing it has to erase the stored one instead of
  // writing a word for it.
  EXPECT_TRUE(stored().answer_on.empty());
}

TEST_F(ControllersPage, OptionsSwitchAndTheHoldSliderStepsByFifty) {
  // Both switches start out on, so one click on each stores false.
  ASSERT_TRUE(click("Keyboard transport keys", Role::CheckBox));
  EXPECT_FALSE(stored().mmc);
  ASSERT_TRUE(click("Meters on the surfaces", Role::CheckBox));
  EXPECT_FALSE(stored().meters);
  frames.frame(ui);
  const auto* slider = frames.find("Faders without a touch sensor", Role::Slider);
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->value, "600 ms");
  // A click at two thirds of the way lands on a whole step of 50.
  frames.click(slider->rect.left + slider->rect.width() * 0.66F, slider->rect.center_y(), ui);
  const auto hold = stored().hold_ms;
  EXPECT_NE(hold, 600U);
  EXPECT_EQ(hold % 50, 0U);
  EXPECT_GE(hold, 100U);
  EXPECT_LE(hold, 2000U);
  // A stored value outside the slider's range stays until the slider moves.
  auto prefs = stored();
  // Beyond the slider's upper end of 2000. Drawing the page twice must not pull the value into the
  // range and write it back, because only a move by the user may change it.
  prefs.hold_ms = 5000;
  app.state.controllers = surface::to_json(prefs);
  frames.frame(ui);
  frames.frame(ui);
  EXPECT_EQ(stored().hold_ms, 5000U);
}

}  // namespace controllers_page_test
