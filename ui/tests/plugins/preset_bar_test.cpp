// The preset bar over a plug-in editor: its menu, stepping, Compare, Copy and
// Paste, Apply, and user preset files saved, listed and loaded.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "davud/dsp/factory_presets.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/ui/plugins/preset_bar.h"
#include "davud/ui/plugins/preset_file.h"

namespace preset_bar_test {

namespace fs = std::filesystem;
namespace bar = davud_ui::app::preset_bar;
using davud_dsp::BarAction;
using davud_dsp::BarEntry;
using davud_model::TrackId;
using Button = bar::BarButton;

// SetUp adds kTrack first and kOther second, and the helpers below rely on that: kTrack is index 0
// in the session and kOther is index 1.
constexpr TrackId kTrack{1};
constexpr TrackId kOther{2};

// Reads in binary so that the bytes come back unchanged. A file that cannot be opened gives an
// empty string.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Hosted editors as the bar sees them; records what it was asked.
struct FakeHost final : bar::EditorHost {
  bool open = true;
  // The answer to editor_load_state. False stands for an editor that refuses the state, which
  // sends the bar down the reload path.
  bool takes_state = true;
  std::vector<std::string> calls;
  // What capture_state returns, that is, the plug-in's current state as bytes. Unset means that
  // there is none to capture.
  std::optional<std::vector<std::uint8_t>> live;

  bool has_editor(TrackId, std::size_t) override { return true; }
  bool editor_open(TrackId, std::size_t) override { return open; }
  std::expected<void, std::string> open_editor(TrackId, std::size_t) override { return {}; }
  void editor_bar(TrackId, std::size_t, const davud_dsp::EditorBar&) override {}
  std::vector<BarAction> take_editor_bar_actions(TrackId, std::size_t) override { return {}; }
  bool editor_load_state(TrackId, std::size_t, std::span<const std::uint8_t> state) override {
    // Records the size of the decoded bytes, not of the text: the Base64 string "AQID" decodes to
    // 1, 2, 3 and is logged as "load_state 3".
    calls.push_back("load_state " + std::to_string(state.size()));
    return takes_state;
  }
  void reload_instance(TrackId, std::size_t slot) override { calls.push_back("reload " + std::to_string(slot)); }
  std::optional<std::vector<std::uint8_t>> capture_state(TrackId, std::size_t) override { return live; }
  void publish() override { calls.push_back("publish"); }
};

class PresetBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder carries the running test's name, so tests do not see each other's presets, and it
    // is emptied first because files from an earlier run would show up in the listings.
    dir_ = fs::path(DAVUD_TEST_TMP) / "preset_bar" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    auto& session = engine_.session_mut();
    using davud_model::track::TrackKind;
    session.tracks.push_back(davud_model::track::Track::create(kTrack, "Vox", TrackKind::Audio,
                                                               davud_model::mixer::ChannelFormat::stereo(), {1, 2, 3}));
    session.tracks.push_back(davud_model::track::Track::create(kOther, "Keys", TrackKind::Instrument,
                                                               davud_model::mixer::ChannelFormat::stereo(), {1, 2, 3}));
    context_.presets_root = dir_ / "Presets";
    // The command hook given to the bar. Made-up hosted processors are served by hosted_preset;
    // everything else goes to the real engine, whose error is turned into display text.
    context_.run = [this](std::string_view id, const nlohmann::ordered_json& params)
        -> std::expected<nlohmann::ordered_json, std::string> {
      // Noted before the command is tried, so refused commands are in the list too and an empty
      // list proves that none was attempted.
      commands_.push_back(std::string(id));
      if (id == "mix.plugin_preset" && hosted_preset(params)) return nlohmann::ordered_json::object();
      auto done = engine_.execute(id, params);
      if (!done) return std::unexpected(done.error().display());
      return *done;
    };
  }

  // The program's command refuses processors no registry knows; the made-up
  // hosted ids here get the same effect directly: parameters, name, state.
  bool hosted_preset(const nlohmann::ordered_json& params) {
    // The slot arrives as a string for the instrument and as a number for an insert.
    const std::size_t index = params["slot"].is_string() ? bar::kInstrumentSlot : params["slot"].get<std::size_t>();
    const auto at = params["track"].get<std::uint64_t>() == kTrack.value ? 0 : 1;
    auto& t = engine_.session_mut().tracks.mut(static_cast<std::size_t>(at));
    auto& target = index == bar::kInstrumentSlot ? t.instrument : t.mixer.inserts[index];
    // False for an empty slot or a built-in processor, which makes the caller pass the command on
    // to the engine.
    if (!target || !bar::is_hosted(target->plugin)) return false;
    // Merges into the existing parameters: ones the preset does not mention keep their value, and
    // entries that are not numbers are skipped.
    for (const auto& [key, value] : params["params"].items()) {
      if (value.is_number()) target->params[key] = value.get<float>();
    }
    target->preset = params["preset"].get<std::string>();
    // Three outcomes: without a "state" key the old state stays, a string replaces it, and a null
    // clears it.
    if (params.contains("state")) {
      target->state = params["state"].is_string() ? std::optional<std::string>(params["state"].get<std::string>())
                                                  : std::nullopt;
    }
    return true;
  }

  // Writes to the session directly, so commands_ gets no entry. It replaces whatever the slot
  // held, which the table tests use to start each case from a fresh processor.
  void insert(TrackId track, std::size_t slot, const std::string& plugin) {
    auto& t = engine_.session_mut().tracks.mut(track == kTrack ? 0 : 1);
    auto insert = davud_model::mixer::Insert::create(plugin);
    if (slot == bar::kInstrumentSlot) {
      t.instrument = insert;
    } else {
      t.mixer.inserts[slot] = insert;
    }
  }
  // Returns a copy, so a value taken before a change can be compared with the slot afterwards. The
  // slot must be filled, as the result is dereferenced unchecked.
  davud_model::mixer::Insert slot(TrackId track, std::size_t index) {
    return *bar::slot_insert(engine_.session().tracks, track, index);
  }
  void set_param(std::size_t index, const std::string& id, float value) {
    engine_.session_mut().tracks.mut(0).mixer.inserts[index]->params[id] = value;
  }
  // Flattens the menu to text for comparison: a separator becomes "--", a checked entry gets "
  // [x]" and a disabled one " (off)". Positions match the indices that pick takes.
  std::vector<std::string> labels(const davud_dsp::EditorBar& b) {
    std::vector<std::string> out;
    for (const auto& item : b.items) {
      if (const auto* e = std::get_if<BarEntry>(&item)) {
        out.push_back(e->label + (e->checked ? " [x]" : "") + (e->enabled ? "" : " (off)"));
      } else {
        out.push_back("--");
      }
    }
    return out;
  }
  fs::path folder(const std::string& plugin) { return *davud_ui::preset_folder(context_.presets_root, plugin); }
  // The temporary stream is destroyed at the end of its statement, so the file is complete before
  // the next line of a test reads it.
  void user_file(const std::string& plugin, const std::string& name, const std::string& text) {
    fs::create_directories(folder(plugin));
    std::ofstream(folder(plugin) / (name + ".json")) << text;
  }
  // The bar works on context_ itself, not on a copy: hooks that a test sets after making the bar
  // still take effect, as in the test of the open hook.
  bar::PresetBar bar_() { return bar::PresetBar(context_); }
  static BarAction button(Button b) { return {BarAction::Kind::Button, static_cast<std::size_t>(b)}; }
  // The index counts all menu items, separators included.
  static BarAction pick(std::size_t index) { return {BarAction::Kind::MenuEntry, index}; }

  fs::path dir_;
  davud_engine::Engine engine_;
  std::string status_;
  bar::Presets presets_;
  std::vector<std::string> commands_;
  // Declared last because its initialiser uses the three members named here, which have to exist
  // first. Tests reset or read status_ and presets_ directly, and the bar sees the same objects.
  bar::BarContext context_{engine_, status_, presets_};
};

// Covers the ways a slot can be absent: an empty insert, an index past the inserts, an unknown
// track, and the instrument slot of an audio track that has no instrument.
TEST_F(PresetBarTest, NoBarForAnEmptyOrMissingSlot) {
  insert(kTrack, 0, "compressor");
  auto b = bar_();
  EXPECT_TRUE(b.editor_bar(kTrack, 0).has_value());
  EXPECT_FALSE(b.editor_bar(kTrack, 1).has_value());
  EXPECT_FALSE(b.editor_bar(kTrack, 99).has_value());
  EXPECT_FALSE(b.editor_bar(TrackId{77}, 0).has_value());
  EXPECT_FALSE(b.editor_bar(kTrack, bar::kInstrumentSlot).has_value());
}

TEST_F(PresetBarTest, MenuOfABuiltInWithFactoryAndUserPresets) {
  insert(kTrack, 0, "compressor");
  user_file("compressor", "Mine", R"({"params":{}})");
  auto b = bar_();
  const auto shown = *b.editor_bar(kTrack, 0);
  const auto factory = davud_dsp::factory_presets::factory_presets("compressor");
  ASSERT_FALSE(factory.empty());
  // The menu's fixed order is the default, factory presets, user presets, saving and opening, then
  // the folder, with a separator between groups. A fresh insert has the default checked.
  std::vector<std::string> expected{"Default [x]", "--"};
  for (const auto& p : factory) expected.emplace_back(p.name);
  expected.insert(expected.end(), {"--", "Mine", "--", "Save Preset", "Save Preset As...", "Open Preset...", "--",
                                   "Show Presets Folder"});
  EXPECT_EQ(labels(shown), expected);
  EXPECT_EQ(shown.label, "Default");
  EXPECT_EQ(shown.buttons, (std::array<std::string, 4>{"Bypass", "Compare", "Copy", "Paste"}));
  // No value, rather than false, means there is no loaded preset to compare with yet.
  EXPECT_EQ(shown.extra_flag, std::nullopt);
  EXPECT_TRUE(shown.flags[bar::kCanBypass]);
  EXPECT_TRUE(shown.flags[bar::kHasPresets]);
  EXPECT_FALSE(shown.flags[bar::kCanPaste]);
  EXPECT_FALSE(shown.group.has_value());
}

TEST_F(PresetBarTest, HostedWithoutUserPresetsOrPresetsFolder) {
  insert(kTrack, 0, "vst3:0123");
  // Without a root there is no place for user presets, so the entries that need one are shown
  // disabled instead of being left out.
  context_.presets_root.reset();
  auto b = bar_();
  const auto shown = *b.editor_bar(kTrack, 0);
  EXPECT_EQ(labels(shown), (std::vector<std::string>{"Default [x]", "--", "No User Presets (off)", "--",
                                                     "Save Preset (off)", "Save Preset As... (off)",
                                                     "Open Preset... (off)", "--", "Show Presets Folder (off)"}));
  EXPECT_FALSE(shown.flags[bar::kHasPresets]);
  // Index 4 is "Save Preset (off)": 0 is Default, 1 a separator, 2 the placeholder, 3 a separator.
  // Although disabled, picking it explains itself in the status line.
  b.bar_action(kTrack, 0, pick(4));
  EXPECT_EQ(status_, "User presets need the desktop app.");
}

// The expected name is compared with the slot's preset exactly as written. Only the sign of step
// matters, as it chooses between Next and Previous.
struct StepCase {
  std::string name;
  std::vector<std::string> users;
  std::string start;  // the slot's preset before the step
  int step;
  std::string expected;  // "factory:first", "factory:last" or a user name
};

// Stepping goes round a ring of factory presets followed by user presets. The default is a
// starting point but not a stop: Next from the last user preset lands on the first factory preset.
TEST_F(PresetBarTest, SteppingWrapsThroughFactoryThenUserPresets) {
  const auto factory = davud_dsp::factory_presets::factory_presets("compressor");
  const std::string first(factory.front().name);
  const std::string last(factory.back().name);
  // In the last case the name occurs twice in the ring. Counted from the factory entry, Next gives
  // factory[1]; counted from the user entry at the end, it would wrap round to the first factory
  // preset and seem not to move.
  const std::vector<StepCase> cases = {
      {"next from default gives the first factory preset", {"U1"}, "<factory default>", +1, first},
      {"previous from default gives the last user preset", {"U1", "U2"}, "<factory default>", -1, "U2"},
      {"previous without user presets gives the last factory preset", {}, "<factory default>", -1, last},
      {"next from the last user preset wraps", {"U1", "U2"}, "U2", +1, first},
      {"next from the last factory preset goes to the users", {"U1"}, last, +1, "U1"},
      {"a user preset named like a factory preset counts from the factory entry", {first}, first, +1,
       std::string(factory[1].name)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "Presets");
    // Also clears the cached user lists. Otherwise a case could be answered with the files of the
    // case before it, which have just been deleted.
    presets_ = {};
    insert(kTrack, 0, "compressor");
    for (const auto& u : c.users) user_file("compressor", u, R"({"params":{}})");
    engine_.session_mut().tracks.mut(0).mixer.inserts[0]->preset = c.start;
    auto b = bar_();
    b.bar_action(kTrack, 0, button(c.step > 0 ? Button::Next : Button::Previous));
    EXPECT_EQ(slot(kTrack, 0).preset, c.expected);
  }
}

TEST_F(PresetBarTest, CompareSwapsBetweenTheLoadedPresetAndTheUsersSettings) {
  insert(kTrack, 0, "compressor");
  auto b = bar_();
  b.bar_action(kTrack, 0, button(Button::Compare));
  EXPECT_EQ(commands_.size(), 0U) << "nothing loaded: nothing to compare";
  EXPECT_EQ(b.editor_bar(kTrack, 0)->extra_flag, std::nullopt);

  const std::string first(davud_dsp::factory_presets::factory_presets("compressor").front().name);
  b.factory_preset(kTrack, 0, first);
  const auto preset_values = slot(kTrack, 0).params;
  // Takes whichever parameter the preset lists first, so the test depends on no particular name or
  // value.
  const std::string param = preset_values.begin()->first;
  // Raises the value by 1 so that the two sides of the comparison differ. False below means the
  // user's own settings are showing; true means the loaded preset is.
  set_param(0, param, preset_values.begin()->second + 1.0F);
  EXPECT_EQ(b.editor_bar(kTrack, 0)->extra_flag, std::optional<bool>(false));

  b.bar_action(kTrack, 0, button(Button::Compare));
  EXPECT_EQ(slot(kTrack, 0).params.at(param), preset_values.begin()->second);
  EXPECT_EQ(b.editor_bar(kTrack, 0)->extra_flag, std::optional<bool>(true));
  // The second press has to bring back the changed value, so the first one must have put the
  // user's settings aside before loading the preset.
  b.bar_action(kTrack, 0, button(Button::Compare));
  EXPECT_EQ(slot(kTrack, 0).params.at(param), preset_values.begin()->second + 1.0F);
  EXPECT_EQ(b.editor_bar(kTrack, 0)->extra_flag, std::optional<bool>(false));
}

TEST_F(PresetBarTest, CopyAndPasteBetweenSlotsOfTheSameProcessor) {
  insert(kTrack, 0, "compressor");
  insert(kTrack, 1, "eq_1band");
  insert(kTrack, 2, "compressor");
  auto b = bar_();
  const std::string first(davud_dsp::factory_presets::factory_presets("compressor").front().name);
  b.factory_preset(kTrack, 0, first);
  b.factory_preset(kTrack, 2, first);
  // Leaves slot 2 showing its reference side, so that the last check can prove that Paste ends a
  // running comparison.
  b.bar_action(kTrack, 2, button(Button::Compare));  // comparing on slot 2
  // Gives slot 0 another preset name than slot 2, which makes it visible that Paste carries the
  // name over along with the values.
  b.default_preset(kTrack, 0);
  set_param(0, "ratio", 3.0F);
  b.bar_action(kTrack, 0, button(Button::Copy));
  EXPECT_EQ(status_, "Settings copied");
  // The copy came from a compressor, so the equaliser in slot 1 cannot take it while the
  // compressor in slot 2 can.
  EXPECT_FALSE(b.editor_bar(kTrack, 1)->flags[bar::kCanPaste]);
  EXPECT_TRUE(b.editor_bar(kTrack, 2)->flags[bar::kCanPaste]);
  b.bar_action(kTrack, 2, button(Button::Paste));
  EXPECT_EQ(slot(kTrack, 2).params.at("ratio"), 3.0F);
  EXPECT_EQ(slot(kTrack, 2).preset, "<factory default>");
  EXPECT_EQ(b.editor_bar(kTrack, 2)->extra_flag, std::optional<bool>(false));
}

TEST_F(PresetBarTest, CopyOfAVanishedSlotKeepsTheEarlierCopyAndClaimsNothing) {
  insert(kTrack, 0, "compressor");
  auto b = bar_();
  b.bar_action(kTrack, 0, button(Button::Copy));
  const auto earlier = presets_.copied;
  ASSERT_TRUE(earlier.has_value());
  // Overwrites the message of the first copy; otherwise a second, false "Settings copied" could
  // not be told from the old one.
  status_ = "something else";
  engine_.session_mut().tracks.mut(0).mixer.inserts[0].reset();
  b.bar_action(kTrack, 0, button(Button::Copy));
  EXPECT_EQ(presets_.copied, earlier);
  EXPECT_EQ(status_, "something else");
}

TEST_F(PresetBarTest, AnotherDocumentDropsCopiedAndComparedSettings) {
  insert(kTrack, 0, "compressor");
  auto b = bar_();
  // Puts something in the stores before the drop: the default becomes the reference, Compare sets
  // the user's settings aside, and Copy and the menu follow.
  b.default_preset(kTrack, 0);
  b.bar_action(kTrack, 0, button(Button::Compare));
  b.bar_action(kTrack, 0, button(Button::Copy));
  (void)b.editor_bar(kTrack, 0);
  user_file("compressor", "Kept", R"({"params":{}})");
  (void)b.user_presets("compressor");
  presets_.document_replaced();
  EXPECT_FALSE(presets_.copied.has_value());
  EXPECT_TRUE(presets_.loaded.empty());
  EXPECT_TRUE(presets_.stashed.empty());
  EXPECT_TRUE(presets_.menus.empty());
  // The list of user presets survives because it describes files on disk, which do not change with
  // the document.
  EXPECT_EQ(presets_.user_lists.size(), 1U);
  EXPECT_EQ(b.editor_bar(kTrack, 0)->extra_flag, std::nullopt);
}

TEST_F(PresetBarTest, InstrumentSlotHasNoBypassAndNoApply) {
  insert(kOther, bar::kInstrumentSlot, "subtractive_synth");
  // The offer and the permission are both in place, so a missing Apply group can only come from
  // the slot being an instrument.
  context_.apply_offers = {{kOther.value, bar::kInstrumentSlot}};
  context_.can_apply = [](TrackId) { return true; };
  auto b = bar_();
  const auto shown = *b.editor_bar(kOther, bar::kInstrumentSlot);
  EXPECT_FALSE(shown.flags[bar::kCanBypass]);
  EXPECT_FALSE(shown.group.has_value());
  b.bar_action(kOther, bar::kInstrumentSlot, button(Button::Bypass));
  EXPECT_TRUE(commands_.empty());
}

TEST_F(PresetBarTest, ApplyOfferFollowsWhetherAudioIsSelected) {
  insert(kTrack, 0, "compressor");
  context_.apply_offers = {{kTrack.value, 0}};
  bool selected = false;
  std::vector<std::size_t> applied;
  // Captures selected by reference, so one bar gives different answers as the selection changes
  // and must ask anew each time it is shown or pressed.
  context_.can_apply = [&](TrackId) { return selected; };
  context_.apply_effect = [&](TrackId, std::size_t slot) { applied.push_back(slot); };
  auto b = bar_();
  EXPECT_EQ(b.editor_bar(kTrack, 0)->group, (davud_dsp::BarGroup{"Apply", false, "No audio selected"}));
  // The press is ignored while no audio is selected: the bar checks for itself and does not rely
  // on the button being drawn as disabled.
  b.bar_action(kTrack, 0, button(Button::Apply));
  EXPECT_TRUE(applied.empty());
  selected = true;
  EXPECT_TRUE(b.editor_bar(kTrack, 0)->group->flag);
  b.bar_action(kTrack, 0, button(Button::Apply));
  EXPECT_EQ(applied, std::vector<std::size_t>{0});
}

TEST_F(PresetBarTest, PicksOfSeparatorsDisabledEntriesOrPastTheEndDoNothing) {
  insert(kTrack, 0, "vst3:0123");
  auto b = bar_();
  const auto shown = *b.editor_bar(kTrack, 0);
  // Index 1 is a separator, 2 the disabled "No User Presets" entry, items.size() is one past the
  // last item, and 1000 is far beyond it.
  for (const std::size_t index : {std::size_t{1}, std::size_t{2}, shown.items.size(), std::size_t{1000}}) {
    b.bar_action(kTrack, 0, pick(index));
  }
  EXPECT_TRUE(commands_.empty());
  EXPECT_TRUE(status_.empty());
}

TEST_F(PresetBarTest, SaveAsNamesFromTheProcessorAndCountsUp) {
  insert(kTrack, 0, "eq_7band");
  engine_.session_mut().tracks.mut(0).mixer.inserts[0]->preset = "";
  auto b = bar_();
  const std::string base = bar::plugin_name("eq_7band") + " preset";
  for (const std::string& expected : std::vector<std::string>{base + ".json", base + " 2.json", base + " 3.json"}) {
    // The name is emptied again each round, since saving names the slot after its file and the
    // next proposal should come from the processor once more.
    engine_.session_mut().tracks.mut(0).mixer.inserts[0]->preset = "";
    // No save_file hook is set, so the proposed name is used without asking. A taken name is
    // counted up from 2 instead of being overwritten.
    b.save_preset_as(kTrack, 0);
    EXPECT_TRUE(fs::exists(folder("eq_7band") / expected)) << expected;
  }
  EXPECT_EQ(b.user_presets("eq_7band").size(), 3U) << "a saved preset is listed at once";
  EXPECT_EQ(status_, "Saved preset " + base + " 3");
}

TEST_F(PresetBarTest, SaveOverwritesTheLoadedUserPresetWithoutAsking) {
  insert(kTrack, 0, "compressor");
  int asked = 0;
  // Answers at once with the proposed path, as a user who accepts the suggestion would, and counts
  // how often the question was put.
  context_.save_file = [&](std::string_view kind, const fs::path& proposed, davud_ui::services::Chosen then) {
    EXPECT_EQ(kind, "plugin.preset");
    ++asked;
    then(proposed);
  };
  user_file("compressor", "Warm", R"({"params":{"ratio":2}})");
  auto b = bar_();
  // Loading names the slot "Warm", for which a user file exists. That is the condition for saving
  // over the file without a question.
  b.load_preset_from(kTrack, 0, folder("compressor") / "Warm.json");
  EXPECT_EQ(slot(kTrack, 0).preset, "Warm");
  set_param(0, "ratio", 5.0F);
  b.save_preset(kTrack, 0);
  EXPECT_EQ(asked, 0);
  EXPECT_NE(read_text(folder("compressor") / "Warm.json").find("\"ratio\":5.0"), std::string::npos);

  // A name that is no plain file name goes through Save As.
  for (const std::string_view odd : {"a/b", "..", "x:y", "<factory default>"}) {
    // Set again in each round, because a completed Save As gives the slot a new name. Four odd
    // names therefore make four questions.
    engine_.session_mut().tracks.mut(0).mixer.inserts[0]->preset = odd;
    b.save_preset(kTrack, 0);
  }
  EXPECT_EQ(asked, 4);
  EXPECT_FALSE(fs::exists(dir_ / "Presets" / "a"));
}

TEST_F(PresetBarTest, SaveProposesANameFromThePresetOrTheProcessor) {
  const std::string from_processor = bar::plugin_name("compressor") + " preset.json";
  // The default and an empty name both fall back to the processor's name. In "Gentle 2:1" the
  // colon cannot stand in a file name and becomes an underscore.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<factory default>", from_processor},
      {"", from_processor},
      {"Gentle 2:1", "Gentle 2_1.json"},  // a factory preset without a user file of its name
      {"Vocal Leveler", "Vocal Leveler.json"},
  };
  insert(kTrack, 0, "compressor");
  std::vector<std::string> proposed;
  context_.save_file = [&](std::string_view, const fs::path& path, davud_ui::services::Chosen then) {
    proposed.push_back(path.filename().string());
    EXPECT_EQ(path.parent_path(), folder("compressor"));
    // An empty answer means the dialog was cancelled. The checks at the end expect no file and no
    // status message from it.
    then(std::nullopt);  // cancelled: nothing is written
  };
  auto b = bar_();
  for (const auto& [preset, name] : cases) {
    engine_.session_mut().tracks.mut(0).mixer.inserts[0]->preset = preset;
    b.save_preset(kTrack, 0);
  }
  std::vector<std::string> expected;
  for (const auto& c : cases) expected.push_back(c.second);
  EXPECT_EQ(proposed, expected);
  EXPECT_TRUE(b.user_presets("compressor").empty());
  EXPECT_TRUE(status_.empty());
}

TEST_F(PresetBarTest, WrittenFileReadsBackToTheSameSettings) {
  insert(kTrack, 0, "vst3:0123");
  // 0.25 is exact in binary, so the float comes back from the JSON text as the same number and can
  // be compared for equality.
  engine_.session_mut().tracks.mut(0).mixer.inserts[0]->params = {{"g", 0.25F}};
  FakeHost host;
  // The three bytes 1, 2, 3 are "AQID" in Base64, the text expected in the file below. The saved
  // state is the one captured from the live plug-in, as the slot has none of its own.
  host.live = std::vector<std::uint8_t>{1, 2, 3};
  context_.host = &host;
  auto b = bar_();
  // The folder does not exist yet and the name has no extension: saving creates the folder and
  // writes to exactly this path.
  const fs::path path = dir_ / "elsewhere" / "Bright";
  b.save_preset_to(kTrack, 0, path);
  const auto file = bar::read_preset_text(read_text(path));
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->plugin, std::optional<std::string>("vst3:0123"));
  EXPECT_EQ(file->state, std::optional<std::string>("AQID"));
  EXPECT_EQ(file->params, (nlohmann::ordered_json{{"g", 0.25}}));
  EXPECT_EQ(slot(kTrack, 0).preset, "Bright");
  // A preset that was just saved becomes the reference for Compare, in the same way as one that
  // was loaded.
  EXPECT_EQ(presets_.loaded.at({kTrack, 0}).name, "Bright");
}

TEST_F(PresetBarTest, AnUnwritableTargetLeavesTheSlotAlone) {
  insert(kTrack, 0, "compressor");
  // A regular file stands where a folder would be needed, so the write fails whatever rights the
  // test runs with.
  std::ofstream(dir_ / "file") << "x";
  auto b = bar_();
  const fs::path path = dir_ / "file" / "under.json";
  b.save_preset_to(kTrack, 0, path);
  EXPECT_EQ(status_, "Could not save the preset to " + path.string());
  // The name and the reference change only after a successful write. Otherwise the slot would
  // claim a preset that is not on disk.
  EXPECT_EQ(slot(kTrack, 0).preset, "<factory default>");
  EXPECT_TRUE(presets_.loaded.empty());
}

struct LoadCase {
  std::string name;
  std::string file;  // file name in the scratch folder
  std::string text;
  std::string status;    // with {} for the path
  std::string preset;    // the slot's preset afterwards
  bool becomes_reference;
};

TEST_F(PresetBarTest, LoadingFiles) {
  const std::vector<LoadCase> cases = {
      {"no plugin loads onto any processor", "Any.json", R"({"params":{"ratio":4,"nope":1}})", "", "Any", true},
      {"another processor is refused", "Eq.json", R"({"params":{},"plugin":"eq_1band"})", "That preset is for {eq}",
       "<factory default>", true},
      {"not a preset", "Bad.json", R"({"plugin":"compressor"})", "{} is not a preset", "<factory default>", false},
      {"not UTF-8", "Bin.json", "{\"params\":{},\"x\":\"\xFF\"}", "{} is not a preset", "<factory default>", false},
      {"upper-case extension loads when opened", "Warm.JSON", R"({"params":{}})", "", "Warm", true},
      {"a built-in takes no state from a file", "State.json", R"({"params":{},"state":"!!"})", "", "State", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the reference left by the case before, which would otherwise answer the last check of
    // this one.
    presets_ = {};
    status_.clear();
    insert(kTrack, 0, "compressor");
    const fs::path path = dir_ / c.file;
    std::ofstream(path, std::ios::binary) << c.text;
    auto b = bar_();
    b.load_preset_from(kTrack, 0, path);
    std::string expected = c.status;
    // Puts the real path in place of the marker, as the scratch folder is known only at run time.
    if (const auto at = expected.find("{}"); at != std::string::npos) expected.replace(at, 2, path.string());
    if (expected == "That preset is for {eq}") expected = "That preset is for " + bar::plugin_name("eq_1band");
    EXPECT_EQ(status_, expected);
    EXPECT_EQ(slot(kTrack, 0).preset, c.preset);
    EXPECT_EQ(presets_.loaded.contains({kTrack, 0}), c.becomes_reference);
  }
  EXPECT_FALSE(slot(kTrack, 0).params.contains("nope"));
}

TEST_F(PresetBarTest, ListingIsCachedBrieflyAndOpenUsesTheHook) {
  insert(kTrack, 0, "compressor");
  auto b = bar_();
  EXPECT_TRUE(b.user_presets("compressor").empty());
  user_file("compressor", "Later", R"({"params":{}})");
  EXPECT_TRUE(b.user_presets("compressor").empty()) << "answered from the cache";
  // Moves the time stored with the list back by the full cache period, so the entry is out of date
  // at once and the test need not wait.
  presets_.user_lists["compressor"].first -= bar::kListCacheSeconds;
  EXPECT_EQ(b.user_presets("compressor"), std::vector<std::string>{"Later"});

  b.open_preset(kTrack, 0);  // no hook: nothing
  EXPECT_TRUE(commands_.empty());
  davud_ui::services::Chosen waiting;
  context_.open_file = [&](std::string_view kind, const std::vector<std::string>& extensions,
                           davud_ui::services::Chosen then) {
    EXPECT_EQ(kind, "plugin.preset");
    EXPECT_EQ(extensions, std::vector<std::string>{"json"});
    // Keeps the callback instead of calling it, as a file dialog does while it is open. The slot
    // must stay unchanged until the answer has come and take_picked_files has run.
    waiting = std::move(then);
  };
  b.open_preset(kTrack, 0);
  // The picker answers in a later frame; the bar of the frame after loads what it chose.
  ASSERT_TRUE(waiting);
  EXPECT_NE(slot(kTrack, 0).preset, "Later");
  waiting(folder("compressor") / "Later.json");
  b.take_picked_files();
  EXPECT_EQ(slot(kTrack, 0).preset, "Later");
}

struct HostedCase {
  std::string name;
  bool takes_state;
  bool open;
  std::vector<std::string> calls;
  // How many slots are queued in presets_.reopen. An editor is reopened only if it was open before
  // the reload.
  std::size_t reopened;
};

// The state is offered to the editor first, even if none is open. If it is refused, the order
// matters: the instance is reloaded, and only then is the change published.
TEST_F(PresetBarTest, HostedPresetsGoToTheOpenEditorOrReloadTheInstance) {
  const std::vector<HostedCase> cases = {
      {"the editor takes the state", true, true, {"load_state 3"}, 0},
      {"the editor refuses: reload, publish, reopen", false, true, {"load_state 3", "reload 0", "publish"}, 1},
      {"no editor open: reload without reopening", false, false, {"load_state 3", "reload 0", "publish"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    presets_ = {};
    insert(kTrack, 0, "vst3:0123");
    FakeHost host;
    host.takes_state = c.takes_state;
    host.open = c.open;
    context_.host = &host;
    auto b = bar_();
    // "AQID" decodes to three bytes, hence "load_state 3" in the expected calls.
    b.apply_snapshot(kTrack, 0, bar::Snapshot{"vst3:0123", nlohmann::ordered_json::object(), "AQID", "X"}, "X");
    EXPECT_EQ(host.calls, c.calls);
    EXPECT_EQ(presets_.reopen.size(), c.reopened);
  }
  // A processor no description knows has no default settings: nothing happens.
  FakeHost host;
  // Needed because the host of the last case ended with the loop body, and context_ would still
  // point at it.
  context_.host = &host;
  presets_ = {};
  // The cases above ran preset commands; without this the check for an empty list would count
  // them.
  commands_.clear();
  bar_().default_preset(kTrack, 0);
  bar_().factory_preset(kTrack, 0, "Anything");
  EXPECT_TRUE(commands_.empty());
  EXPECT_TRUE(host.calls.empty());
}

}  // namespace preset_bar_test
