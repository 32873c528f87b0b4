// The MIDI Keyboard's pure rules: where each of the 37 keys lies and which
// one a point hits, the range texts, the velocity of a press and of the
// slider, what plays for each choice of sound, and where a written step lands.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <algorithm>

#include "davud/dsp/registry.h"
#include "davud/engine/engine.h"
#include "davud/midi/sequence.h"
#include "davud/model/clip.h"
#include "davud/model/session.h"
#include "davud/ui/panels/studio_windows/keyboard.h"
#include "davud/ui/panels/studio_windows/keyboard_sound.h"
#include "davud/ui/sound_app.h"

namespace keyboard_test {

namespace sw = davud_ui::panels::studio_windows;
using Json = nlohmann::ordered_json;

TEST(KeyGeometry, ThirtySevenKeysWhitesThenBlacksAcrossTheArea) {
  const davud_ui::widgets::Rect area{10.0F, 20.0F, 10.0F + 22.0F * 30.0F, 220.0F};
  const auto keys = sw::key_rects(area, 48);
  ASSERT_EQ(keys.size(), 37U);
  // 22 white keys ascending, then 15 black ones ascending.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].black, i >= 22) << i;
    if (i != 0 && i != 22) { EXPECT_GT(keys[i].note, keys[i - 1].note) << i; }
  }
  EXPECT_EQ(keys.front().note, 48);
  EXPECT_EQ(keys[21].note, 84);
  struct Case {
    std::size_t index;
    std::uint8_t note;
    float left, top, right, bottom;
  };
  const Case cases[] = {
      {0, 48, 10.0F, 20.0F, 40.0F, 220.0F},                                 // C2: the first white key
      {1, 50, 40.0F, 20.0F, 70.0F, 220.0F},                                 // D2
      {21, 84, 640.0F, 20.0F, 670.0F, 220.0F},                              // C5 ends at the right edge
      {22, 49, 40.0F - 0.31F * 30.0F, 20.0F, 40.0F + 0.31F * 30.0F, 144.0F},  // C#2 straddles C and D
      {23, 51, 70.0F - 9.3F, 20.0F, 70.0F + 9.3F, 144.0F},                  // D#2
  };
  for (const Case& c : cases) {
    const auto& key = keys[c.index];
    EXPECT_EQ(key.note, c.note) << c.index;
    EXPECT_NEAR(key.rect.left, c.left, 1e-3) << c.index;
    EXPECT_NEAR(key.rect.top, c.top, 1e-3) << c.index;
    EXPECT_NEAR(key.rect.right, c.right, 1e-3) << c.index;
    EXPECT_NEAR(key.rect.bottom, c.bottom, 1e-3) << c.index;
  }
}

TEST(KeyGeometry, TheTopOfTheRangeStopsAtNote127) {
  const davud_ui::widgets::Rect area{0.0F, 0.0F, 220.0F, 100.0F};
  EXPECT_EQ(sw::key_rects(area, 120).size(), 8U) << "120..127";
  EXPECT_EQ(sw::key_rects(area, 127).size(), 1U);
  EXPECT_TRUE(sw::key_rects(area, 128).empty());
}

TEST(KeyGeometry, BlackKeysWinWhereTheyOverlapWhiteOnes) {
  const davud_ui::widgets::Rect area{0.0F, 0.0F, 220.0F, 100.0F};  // white keys 10 wide
  const auto keys = sw::key_rects(area, 48);
  struct Case {
    float x, y;
    std::optional<std::uint8_t> note;
  };
  const Case cases[] = {
      {5.0F, 90.0F, 48},          // low on C
      {9.0F, 30.0F, 49},          // high near the C/D edge: C# lies over both
      {11.0F, 30.0F, 49},
      {11.0F, 70.0F, 50},         // below the black key: D
      {10.0F, 62.0F, 49},         // the black key's bottom edge counts
      {0.0F, 0.0F, 48},           // the area's corner
      {220.0F, 100.0F, 84},       // the far corner: the last C
      {221.0F, 50.0F, std::nullopt},
      {50.0F, -1.0F, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto hit = sw::key_at(keys, c.x, c.y);
    EXPECT_EQ(hit ? std::optional(hit->note) : std::nullopt, c.note) << c.x << "," << c.y;
  }
}

TEST(KeyboardTexts, NamesRangesAndLowestNotes) {
  struct Case {
    int octave;
    std::string range;
    std::uint8_t lowest;
  };
  const Case cases[] = {{-3, "C-1 - C2", 12}, {-1, "C1 - C4", 36}, {0, "C2 - C5", 48}, {3, "C5 - C8", 84}};
  for (const Case& c : cases) {
    EXPECT_EQ(sw::octave_text(c.octave), c.range);
    EXPECT_EQ(sw::lowest_note(c.octave), c.lowest);
    EXPECT_EQ(sw::c_name(c.lowest), c.range.substr(0, c.range.find(' ')));
  }
  EXPECT_EQ(sw::c_name(60), "C3");
  EXPECT_EQ(sw::c_name(0), "C-2");
}

TEST(KeyboardVelocity, PressHeightAndSliderPosition) {
  struct Press {
    float t;
    std::uint8_t set, played;
  };
  const Press presses[] = {
      {0.0F, 100, 55},   // the very top: 55 %
      {1.0F, 100, 100},  // the bottom edge: all of it
      {0.5F, 100, 78},   // 77.5 rounds away from zero
      {-2.0F, 100, 55},  // above the key counts as its top
      {3.0F, 127, 127},
      {0.0F, 1, 1},      // 0.55 rounds to 1
  };
  for (const Press& p : presses) EXPECT_EQ(sw::press_velocity(p.t, p.set), p.played) << p.t << " " << int(p.set);
  struct Slide {
    float x;
    std::uint8_t velocity;
  };
  // A slider at 100, 118 wide: its travel runs from 108 to 210.
  const Slide slides[] = {{100.0F, 1}, {108.0F, 1}, {159.0F, 64}, {210.0F, 127}, {218.0F, 127}, {500.0F, 127}};
  for (const Slide& s : slides) EXPECT_EQ(sw::slider_velocity(s.x, 100.0F, 118.0F), s.velocity) << s.x;
}

struct App {
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  void ok(std::string_view id, Json params) {
    const auto done = app.run(id, params);
    ASSERT_TRUE(done.has_value()) << id << ": " << (done ? "" : done.error());
  }
  davud_model::TrackId id_of(std::string_view name) const {
    for (const auto& t : app.engine.session().tracks) {
      if (t.name == name) return t.id;
    }
    return {};
  }
};

TEST(KeyboardSound, WhatPlaysForEachChoice) {
  App a;
  a.ok("track.new", {{"kind", "instrument"}, {"name", "Keys"}});
  a.ok("track.new", {{"kind", "instrument"}, {"name", "Pad"}});
  a.ok("track.new", {{"kind", "audio"}, {"name", "Vox"}});
  const auto keys = a.id_of("Keys");
  const auto pad = a.id_of("Pad");
  const auto vox = a.id_of("Vox");
  using Kind = sw::KeyboardSound::Kind;
  const std::string synth = davud_dsp::plugin_info("subtractive_synth")->name;
  struct Case {
    const char* name;
    std::vector<std::string> selected;
    sw::KeyboardSound sound;
    sw::KeyboardPlaying playing;
    std::string shown;
  };
  const Case cases[] = {
      {"nothing selected: the synthesizer on trial", {}, {}, {std::nullopt, "subtractive_synth"}, synth},
      {"an audio track selected", {"Vox"}, {}, {std::nullopt, "subtractive_synth"}, synth},
      {"the first selected instrument track in session order", {"Pad", "Keys"}, {}, {keys, {}}, "Keys"},
      {"a chosen track", {"Keys"}, {Kind::Track, pad, {}}, {pad, {}}, "Pad"},
      {"a chosen track that is not an instrument track follows", {"Pad"}, {Kind::Track, vox, {}}, {pad, {}}, "Pad"},
      {"a trial beats the selection", {"Keys"}, {Kind::Try, {}, "deruro"}, {std::nullopt, "deruro"}, ""},
      {"an unknown trial shows its id", {}, {Kind::Try, {}, "vst3:nowhere"}, {std::nullopt, "vst3:nowhere"},
       "vst3:nowhere"},
  };
  for (const Case& c : cases) {
    Json names = Json::array();
    for (const auto& n : c.selected) names.push_back(n);
    a.ok("edit.select", {{"tracks", names}});
    const auto playing = sw::keyboard_playing(a.app.engine.session(), c.sound);
    EXPECT_EQ(playing, c.playing) << c.name;
    if (!c.shown.empty()) { EXPECT_EQ(sw::sound_name(a.app.engine.session(), playing), c.shown) << c.name; }
    EXPECT_EQ(sw::note_target(playing), playing.track.value_or(sw::trial_target())) << c.name;
  }
  EXPECT_EQ(sw::trial_target().value, 0xFFFF'FFFF'FFFF'FFF8ULL);
}

std::vector<davud_midi::sequence::Note> notes_of(const davud_model::session::Session& session, davud_model::ClipId clip) {
  const auto found = session.find_clip(clip);
  if (!found || !found->clip) return {};
  return std::get<davud_model::clip::MidiContent>(found->clip->content).sequence->notes;
}

// One key written at each of these playheads: the note's start in the clip
// and where the playhead goes next, in ticks (960 to a quarter).
TEST(StepWriting, EachKeyIsAnEighthAtThePlayheadAndTheNextStepFollows) {
  App a;
  a.ok("track.new", {{"kind", "instrument"}, {"name", "Keys"}});
  a.ok("edit.select", {{"tracks", {"Keys"}}});
  const auto session = [&]() -> const davud_model::session::Session& { return a.app.engine.session(); };
  const std::uint32_t rate = session().sample_rate.hz;
  const std::int64_t clip_start = session().tempo.tick_to_samples(3840, rate);  // bar 2
  const auto made = a.app.run("midi.new_clip", {{"track", a.id_of("Keys").value}, {"start", clip_start},
                                                {"length", static_cast<std::int64_t>(rate) * 8}});
  ASSERT_TRUE(made.has_value()) << made.error();
  const davud_model::ClipId clip{(*made)["clip"].get<std::uint64_t>()};
  struct Case {
    std::int64_t playhead_tick;
    std::int64_t start_tick;
  };
  const Case cases[] = {
      {0, 0},        // before the clip: its first tick
      {3840, 0},     // at the clip's start
      {4320, 480},   // an eighth in
      {5000, 1160},  // between grid lines: as it is
  };
  for (const Case& c : cases) {
    a.ok("transport.locate", {{"at", session().tempo.tick_to_samples(c.playhead_tick, rate)}});
    const std::size_t before = a.app.engine.undo_history().size();
    const std::size_t notes_before = notes_of(session(), clip).size();
    sw::write_step(a.app.core, 60, 90);
    ASSERT_EQ(a.app.engine.undo_history().size(), before + 1) << "one named step per key";
    EXPECT_EQ(a.app.engine.undo_history().back(), "Add Note");
    const auto notes = notes_of(session(), clip);
    ASSERT_EQ(notes.size(), notes_before + 1);
    const bool seen = std::any_of(notes.begin(), notes.end(), [&](const auto& n) {
      return n.start == c.start_tick && n.pitch == 60 && n.velocity == 90 && n.length == 480;
    });
    EXPECT_TRUE(seen) << c.playhead_tick;
    const double now = session().tempo.samples_to_ticks_f(session().edit.playhead, rate);
    EXPECT_NEAR(now, static_cast<double>(c.playhead_tick + 480), 0.5) << c.playhead_tick;
  }
}

TEST(StepWriting, NothingWithoutAClipBeingEdited) {
  App a;
  a.ok("track.new", {{"kind", "instrument"}, {"name", "Keys"}});
  const auto before = a.app.engine.undo_history();
  const auto playhead = a.app.engine.session().edit.playhead;
  sw::write_step(a.app.core, 60, 100);
  EXPECT_EQ(a.app.engine.undo_history(), before);
  EXPECT_EQ(a.app.engine.session().edit.playhead, playhead);
}

}  // namespace keyboard_test
