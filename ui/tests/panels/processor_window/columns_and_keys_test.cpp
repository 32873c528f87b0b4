// The generic columns' grouping and cells, the window size rule, the key
// input's candidates and the face measuring rules.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "davud/dsp/registry.h"
#include "davud/model/session.h"
#include "davud/ui/panels/processor_window/key_input.h"
#include "davud/ui/panels/processor_window/measuring.h"
#include "davud/ui/panels/processor_window/param_columns.h"

namespace columns_and_keys_test {

namespace plugins = davud_ui::panels::plugins;

std::vector<davud_dsp::ParamInfo> named(std::initializer_list<const char*> names) {
  std::vector<davud_dsp::ParamInfo> out;
  // Id and name are the same text and the other fields keep their defaults, so the grouping has
  // nothing but the names to go by.
  for (const char* n : names) out.push_back({n, n});
  return out;
}

// Each column as its title ("" for none) and its parameters' names.
std::vector<std::pair<std::string, std::vector<std::string>>> shape(std::span<const davud_dsp::ParamInfo> params) {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  for (const auto& c : plugins::param_columns(params)) {
    std::vector<std::string> names;
    // The columns hold pointers to the parameters passed in. Taking the names lets the result be
    // compared by value with a written table.
    for (const auto* p : c.params) names.push_back(p->name);
    out.emplace_back(c.title.value_or(""), names);
  }
  return out;
}

// Two neighbours with the same first word are enough for a titled column, as Amp shows. The rest
// fill untitled columns of up to three, so seven single letters give 3, 3 and 1. A titled run also
// closes the untitled column before it: Mix and Level stay apart because Amp stands between them.
TEST(ParamColumns, RunsOfAFirstWordMakeTitledColumnsAndLoneParametersShareUntitledOnes) {
  using Shape = std::vector<std::pair<std::string, std::vector<std::string>>>;
  const std::pair<std::vector<davud_dsp::ParamInfo>, Shape> cases[] = {
      {named({"Gate", "Gate Threshold", "Gate Range", "Mix"}),
       {{"Gate", {"Gate", "Gate Threshold", "Gate Range"}}, {"", {"Mix"}}}},
      {named({"A", "B", "C", "D", "E", "F", "G"}), {{"", {"A", "B", "C"}}, {"", {"D", "E", "F"}}, {"", {"G"}}}},
      {named({"Mix", "Amp Attack", "Amp Decay", "Level"}),
       {{"", {"Mix"}}, {"Amp", {"Amp Attack", "Amp Decay"}}, {"", {"Level"}}}},
      {named({}), {}},
  };
  for (const auto& [params, expected] : cases) EXPECT_EQ(shape(params), expected);
}

TEST(ParamColumns, EveryBuiltInParameterIsPlacedOnce) {
  for (const auto* info : davud_dsp::builtin_infos()) {
    // Addresses, not names, are collected, and a multiset keeps repeats. Equal sizes together with
    // a count of 1 for each parameter rule out one that is lost, doubled or foreign.
    std::multiset<const davud_dsp::ParamInfo*> placed;
    for (const auto& c : plugins::param_columns(info->params)) {
      EXPECT_TRUE(c.title || c.params.size() <= 3) << info->id;
      placed.insert(c.params.begin(), c.params.end());
    }
    ASSERT_EQ(placed.size(), info->params.size()) << info->id;
    for (const auto& p : info->params) EXPECT_EQ(placed.count(&p), 1U) << info->id << " " << p.id;
  }
}

TEST(ParamColumns, CellLabelsInATitledColumn) {
  const std::optional<std::string> gate = "Gate";
  // The title already says the first word, so it is cut from the label. A name equal to the title
  // would leave nothing and becomes "On"; a name that does not begin with the title stays whole,
  // as does one in an untitled column.
  EXPECT_EQ(plugins::cell_label(gate, "Gate"), "On");
  EXPECT_EQ(plugins::cell_label(gate, "Gate Threshold"), "Threshold");
  EXPECT_EQ(plugins::cell_label(gate, "Mix"), "Mix");
  EXPECT_EQ(plugins::cell_label(std::nullopt, "Gate"), "Gate");
}

TEST(ParamColumns, WindowSizeFollowsTheColumns) {
  std::vector<davud_dsp::ParamInfo> twelve_pairs;
  // Each word appears on two neighbouring parameters, which gives twelve titled columns of two
  // rows.
  for (int i = 0; i < 12; ++i) {
    const std::string word = "W" + std::to_string(i);
    twelve_pairs.push_back({word + "a", word + " a"});
    twelve_pairs.push_back({word + "b", word + " b"});
  }
  std::vector<davud_dsp::ParamInfo> long_run;
  // One shared first word puts all twelve parameters in a single column, which tests the height
  // instead of the width.
  for (int i = 0; i < 12; ++i) long_run.push_back({"x" + std::to_string(i), "Band " + std::to_string(i)});
  // A height of 398 is three rows, 3 x 92 + 122, and it holds even for no parameters or two rows.
  // The width is 440 for none, one or three columns and 1040 for twelve.
  const std::pair<std::vector<davud_dsp::ParamInfo>, std::pair<float, float>> cases[] = {
      {{}, {440.0F, 398.0F}},
      {twelve_pairs, {1040.0F, 398.0F}},
      {named({"A", "B", "C", "D", "E", "F", "G"}), {440.0F, 398.0F}},
      {long_run, {440.0F, 900.0F}},  // 12 x 92 + 122 is capped
  };
  for (const auto& [params, size] : cases) EXPECT_EQ(plugins::plugin_window_size(params), size) << params.size();
}

TEST(ParamColumns, KnobDragsChoicesAndAngles) {
  // Up is negative, so 100 pixels up add 0.6 to the position, or 0.12 in the fine mode. Results
  // stay in 0..1: 0.9 + 0.6 ends at 1.
  EXPECT_NEAR(plugins::knob_dragged(0.2F, -100.0F, false), 0.8F, 1e-5F);
  EXPECT_NEAR(plugins::knob_dragged(0.2F, -100.0F, true), 0.32F, 1e-5F);
  EXPECT_FLOAT_EQ(plugins::knob_dragged(0.9F, -100.0F, false), 1.0F);
  EXPECT_FLOAT_EQ(plugins::knob_dragged(0.1F, 100.0F, false), 0.0F);

  davud_dsp::ParamInfo freq{"f", "Freq", 20.0F, 20000.0F, 1000.0F, davud_dsp::Unit::Hz, davud_dsp::Taper::Log};
  // Halfway along a log taper lies the geometric mean of the ends, about 632 Hz here, not the
  // 10010 Hz a linear one would give.
  EXPECT_NEAR(plugins::knob_value(freq, 0.5F), std::sqrt(20.0F * 20000.0F), 0.05F);
  davud_dsp::ParamInfo pan{"p", "Pan", -1.0F, 1.0F, 0.0F};
  EXPECT_FLOAT_EQ(plugins::knob_value(pan, 0.75F), 0.5F);
  ASSERT_TRUE(plugins::knob_zero_angle(pan));
  // The zero mark uses the pointer's own scale, a start at 135 degrees and a sweep of 270. Pan has
  // its zero at half the range; the frequency range does not contain zero, so it has no mark.
  EXPECT_NEAR(*plugins::knob_zero_angle(pan), 2.3561945F + 4.712389F * 0.5F, 1e-5F);
  EXPECT_FALSE(plugins::knob_zero_angle(freq));
  EXPECT_NEAR(plugins::knob_pointer_angle(1.0F), 7.0685835F, 1e-5F);

  davud_dsp::ParamInfo mode{"m", "Mode", 0.0F, 3.0F, 0.0F, davud_dsp::Unit::Choice};
  mode.choices = {"A", "B", "C", "D"};
  // Values are rounded to the nearest choice, so 2.4 gives C. Below the range the first choice is
  // shown, but above it a question mark: 3.6 rounds to 4, one past the last index.
  const std::pair<float, const char*> choices[] = {{7.4F, "?"}, {2.4F, "C"}, {-3.0F, "A"}, {3.6F, "?"}};
  for (const auto& [value, text] : choices) EXPECT_EQ(plugins::choice_text(mode, value), text) << value;
}

TEST(KeyInput, CandidatesAreOtherActiveAudioMidiAndInstrumentTracks) {
  using Kind = davud_model::track::TrackKind;
  davud_model::CowList<davud_model::track::Track> tracks;
  const auto add = [&](std::uint64_t id, const char* name, Kind kind, bool inactive = false) {
    auto t = davud_model::track::Track::create(davud_model::TrackId{id}, name, kind, {}, {});
    t.inactive = inactive;
    tracks.push_back(t);
  };
  add(1, "Comp", Kind::Audio);
  add(2, "Bus", Kind::Aux);
  add(3, "VCA", Kind::Vca);
  add(4, "Folder", Kind::Folder);
  // The track itself is not a candidate, and the aux, VCA and folder tracks do not count, so
  // nothing is left yet.
  EXPECT_TRUE(plugins::key_choices(tracks, davud_model::TrackId{1}).empty());
  add(5, "Off", Kind::Audio, true);
  add(6, "Keys", Kind::Midi);
  add(7, "Synth", Kind::Instrument);
  const auto got = plugins::key_choices(tracks, davud_model::TrackId{1});
  // Two, not three: the inactive audio track added as number 5 is left out.
  ASSERT_EQ(got.size(), 2U);
  EXPECT_EQ(got[0].second, "Keys");
  EXPECT_EQ(got[1].second, "Synth");
}

TEST(KeyInput, OnlyCompressorsAndGatesOffMasterAndVcaTracksOfferAKey) {
  using Kind = davud_model::track::TrackKind;
  davud_model::session::Session session;
  const auto add = [&](std::uint64_t id, const char* name, Kind kind, const char* plugin) {
    auto t = davud_model::track::Track::create(davud_model::TrackId{id}, name, kind, {}, {});
    if (plugin != nullptr) t.mixer.inserts[0] = davud_model::mixer::Insert::create(plugin);
    session.tracks.push_back(t);
  };
  add(1, "Bass", Kind::Audio, "compressor");
  add(2, "Master", Kind::Master, "compressor");
  add(3, "Drums", Kind::Audio, "expander_gate");
  add(4, "Vox", Kind::Audio, "eq_7band");
  add(5, "Kick", Kind::Audio, nullptr);
  EXPECT_TRUE(plugins::key_choices_for(session, davud_model::TrackId{1}, 0));
  EXPECT_FALSE(plugins::key_choices_for(session, davud_model::TrackId{2}, 0));
  EXPECT_TRUE(plugins::key_choices_for(session, davud_model::TrackId{3}, 0));
  EXPECT_FALSE(plugins::key_choices_for(session, davud_model::TrackId{4}, 0));
  EXPECT_FALSE(plugins::key_choices_for(session, davud_model::TrackId{5}, 0));
  // Slot 1 is empty and slot 99 lies far beyond the inserts in use; both give no result.
  EXPECT_FALSE(plugins::key_choices_for(session, davud_model::TrackId{1}, 1));
  EXPECT_FALSE(plugins::key_choices_for(session, davud_model::TrackId{1}, 99));

  // A key on a track that still exists, and one on a deleted track.
  session.tracks.mut(0).mixer.inserts[0]->key = davud_model::TrackId{5};
  auto keyed = plugins::key_choices_for(session, davud_model::TrackId{1}, 0);
  ASSERT_TRUE(keyed);
  EXPECT_TRUE(keyed->set);
  EXPECT_EQ(keyed->name, "Kick");
  // No track has the id 77, as if the key's track had been deleted. The compressor still offers a
  // key, but it reads as not set and is named None.
  session.tracks.mut(0).mixer.inserts[0]->key = davud_model::TrackId{77};
  keyed = plugins::key_choices_for(session, davud_model::TrackId{1}, 0);
  ASSERT_TRUE(keyed);
  EXPECT_FALSE(keyed->set);
  EXPECT_EQ(keyed->name, "None");
  const davud_ui::widgets::Rgba accent{1, 2, 3, 255};
  const davud_ui::widgets::Rgba dim{9, 9, 9, 255};
  EXPECT_EQ(plugins::key_label_colour(keyed->set, accent, dim), dim);
  EXPECT_EQ(plugins::key_label_colour(true, accent, dim), accent);
}

TEST(Measuring, RowHeightsAndLongestChoice) {
  // Each row is as high as its highest item. An empty row gives 0, and a NaN is passed over
  // instead of spoiling the row, leaving 5.
  const std::vector<std::vector<float>> rows{{20.0F, 32.0F, 18.0F}, {}, {NAN, 5.0F}};
  EXPECT_EQ(plugins::item_row_heights(rows), (std::vector<float>{32.0F, 0.0F, 5.0F}));
  // Length is counted in characters, not in UTF-8 bytes, where each accented letter takes two.
  const std::vector<std::string> choices{"abc", "r\xC3\xA9sum\xC3\xA9", "de"};  // 6 characters, 8 bytes
  EXPECT_EQ(plugins::longest_choice(choices), 6U);
  // The second argument is a lower limit: 9 beats the longest choice of 6.
  EXPECT_EQ(plugins::longest_choice(choices, 9), 9U);
}

}  // namespace columns_and_keys_test
