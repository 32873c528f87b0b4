// The Color Palette's commands, counts and current colour, and the Clip
// Chain's target and its slider drags as single undo steps.

#include <string>
#include <vector>

#include "davud/dsp/registry.h"
#include "davud/engine/engine.h"
#include "davud/ui/panels/windows/clip_effects.h"
#include "davud/ui/panels/windows/color_palette.h"
#include "../panel_frames.h"
#include "window_nodes.h"

namespace palette_chain_test {

namespace wn = davud_ui::panels::windows;
using davud_model::ClipId;
using davud_model::TrackId;
using davud_model::session::Session;
using Json = nlohmann::ordered_json;

// Three tracks: A has audio clips at 0..100 and 100..200, M a MIDI clip at 0..500, and B an audio
// clip at 50..150 that overlaps both clips of A. The target cases below rest on these overlaps.
Session two_tracks() {
  using namespace davud_model;
  Session s;
  auto a = track::Track::create(TrackId{1}, "A", track::TrackKind::Audio, {}, {137, 149, 172});
  a.clipsets[0].clips.push_back(clip::Clip::audio(ClipId{10}, "a1", SourceId{1}, 0, 0, 100));
  a.clipsets[0].clips.push_back(clip::Clip::audio(ClipId{11}, "a2", SourceId{1}, 0, 100, 100));
  // Clip 11 gets a colour of its own; clip 10 keeps none, so the lookup has to go on to its track.
  a.clipsets[0].clips.mut(1).color = Rgb{1, 2, 3};
  auto m = track::Track::create(TrackId{2}, "M", track::TrackKind::Midi, {}, {98, 120, 211});
  m.clipsets[0].clips.push_back(clip::Clip::midi(ClipId{20}, "m", 0, 500, {}));
  auto b = track::Track::create(TrackId{3}, "B", track::TrackKind::Audio, {}, {98, 120, 211});
  b.clipsets[0].clips.push_back(clip::Clip::audio(ClipId{30}, "b1", SourceId{1}, 0, 50, 100));
  s.tracks.push_back(a);
  s.tracks.push_back(m);
  s.tracks.push_back(b);
  return s;
}

TEST(ColorPaletteRules, CommandsCountsAndCurrentColour) {
  EXPECT_EQ(wn::paint_command(12, false), (std::pair<std::string, Json>{"track.color", Json{{"color", 12}}}));
  // A track is painted by palette index, a clip by the colour's three values: index 12 becomes
  // 137, 149, 172 here and index 0 becomes 98, 120, 211.
  EXPECT_EQ(wn::paint_command(12, true),
            (std::pair<std::string, Json>{"clip.color", Json{{"color", Json::array({137, 149, 172})}}}));
  EXPECT_EQ(wn::paint_command(0, true).second, (Json{{"color", Json::array({98, 120, 211})}}));
  for (const auto& [n, text] : std::vector<std::pair<std::size_t, std::string>>{
           {0, "0 selected"}, {1, "1 selected"}, {2, "2 selected"}}) {
    EXPECT_EQ(wn::selected_count_text(n), text);
  }
  Session s = two_tracks();
  EXPECT_EQ(wn::current_colour(s, false), std::nullopt);
  s.edit.selected_tracks = {TrackId{1}};
  EXPECT_EQ(wn::current_colour(s, false), (davud_model::Rgb{137, 149, 172}));
  s.edit.selected_clips = {ClipId{10}};  // no colour of its own: its track's
  EXPECT_EQ(wn::current_colour(s, true), (davud_model::Rgb{137, 149, 172}));
  s.edit.selected_clips = {ClipId{11}};
  EXPECT_EQ(wn::current_colour(s, true), (davud_model::Rgb{1, 2, 3}));
  s.edit.selected_clips = {ClipId{99}};
  EXPECT_EQ(wn::current_colour(s, true), std::nullopt);
}

TEST(ClipChainTarget, SelectedClipElsePlayheadOnSelectedTracks) {
  struct Case {
    std::vector<ClipId> clips;
    std::vector<TrackId> tracks;
    std::int64_t playhead;
    std::optional<ClipId> target;
  };
  // A selected clip wins and the playhead is not asked; with two selected the first in selection
  // order is taken. Otherwise a clip matches when start <= playhead < end: at 60 both clip 10
  // (0..100) and clip 30 (50..150) match, and track A comes first in the session.
  const std::vector<Case> cases = {
      {{ClipId{30}, ClipId{10}}, {}, 0, ClipId{30}},
      {{ClipId{77}}, {}, 0, ClipId{77}},  // an id no version holds still shows the controls
      {{}, {TrackId{1}, TrackId{3}}, 60, ClipId{10}},
      {{}, {TrackId{3}, TrackId{1}}, 60, ClipId{10}},  // session order decides, not selection order
      {{}, {TrackId{1}}, 100, ClipId{11}},             // the end of one clip is the start of the next
      {{}, {TrackId{3}}, 150, std::nullopt},           // at a clip's end: not that clip
      {{}, {TrackId{3}}, 50, ClipId{30}},
      {{}, {TrackId{2}}, 10, std::nullopt},            // a MIDI clip is skipped
      {{}, {}, 10, std::nullopt},
  };
  Session s = two_tracks();
  for (const Case& c : cases) {
    s.edit.selected_clips = c.clips;
    s.edit.selected_tracks = c.tracks;
    s.edit.playhead = c.playhead;
    EXPECT_EQ(wn::chain_target(s), c.target) << c.playhead;
  }
  // The key is "clip_fx.", the clip id and the parameter joined by dots; the window test below
  // looks for such keys among the stored values.
  EXPECT_EQ(wn::chain_value_key(ClipId{12}, "eq.hpf_freq"), "clip_fx.12.eq.hpf_freq");
}

class ClipChainWindow : public panel_frames::PanelFrames {
 protected:
  ClipChainWindow()
      : PanelFrames([](davud_ui::SoundApp& app) { wn::clip_effects(app.core, *app.gui_context); }, ImVec2(560, 1200)) {
    app_.engine.session_mut() = two_tracks();
    app_.engine.session_mut().edit.selected_clips = {ClipId{10}};
  }
};

TEST_F(ClipChainWindow, EachSliderDragIsOneStep) {
  frames(2);
  const davud_dsp::PluginInfo* eq = davud_dsp::plugin_info("eq_7band");
  ASSERT_NE(eq, nullptr);
  // The slider is found by the name in the plug-in registry, so the test follows a renamed
  // parameter. Both centres are read before the first drag, so the layout must not move in
  // between.
  const auto first = window_nodes::centre_of(*app_.gui_context, eq->params.at(0).name);
  const auto gain = window_nodes::centre_of(*app_.gui_context, "Clip effects gain (dB)");
  ASSERT_TRUE(first && gain);
  const std::size_t before = steps();
  drag(*first, ImVec2(first->x + 60.0F, first->y), 8);
  EXPECT_EQ(steps(), before + 1);
  EXPECT_EQ(app_.engine.undo_history().back(), "Set Clip Chain");
  bool stored = false;
  // Any key under the prefix is enough, as the test does not fix the key of the equaliser's first
  // parameter.
  for (const auto& [key, value] : app_.engine.session().edit.values) stored = stored || key.starts_with("clip_fx.10.eq.");
  EXPECT_TRUE(stored);
  // The pause keeps the next press from counting as a double click, which would turn the slider
  // into a text field.
  frames(30);
  drag(*gain, ImVec2(gain->x + 60.0F, gain->y), 8);
  EXPECT_EQ(steps(), before + 2);
  EXPECT_TRUE(app_.engine.session().edit.values.contains("clip_fx.10.gain"));
  // Sliders left still send nothing.
  frames(3);
  EXPECT_EQ(steps(), before + 2);
}

}  // namespace palette_chain_test
