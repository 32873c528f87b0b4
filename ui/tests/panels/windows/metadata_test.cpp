// The Metadata window: the facts it shows, and the project notes typed
// through the toolkit's event queue: one undo step per run of typing, so an
// undo of an earlier command no longer drops what was typed.

#include <string>
#include <vector>

#include "davud/engine/engine.h"
#include "davud/ui/panels/windows/metadata.h"
#include "../panel_frames.h"

namespace metadata_test {

namespace wn = davud_ui::panels::windows;
using davud_time::timecode::FrameRate;

TEST(MetadataFacts, TimecodeLabelsFollowTheFrameRates) {
  const std::vector<std::pair<FrameRate, std::string>> cases = {
      {FrameRate::Fps23_976, "23.976"}, {FrameRate::Fps29_97Drop, "29.97 Drop"}, {FrameRate::Fps30, "30"},
      {FrameRate::Fps59_94Drop, "59.94 Drop"}, {FrameRate::Fps120, "120"}, {FrameRate::Fps47_952, "47.952"}};
  for (const auto& [rate, label] : cases) EXPECT_EQ(wn::frame_rate_label(rate), label);
}

TEST(MetadataFacts, ClipsCountOnlyActiveVersions) {
  using namespace davud_model;
  session::Session s;
  auto t = track::Track::create(TrackId{1}, "A", track::TrackKind::Audio, {}, {1, 1, 1});
  t.clipsets[0].clips.push_back(clip::Clip::audio(ClipId{2}, "a", SourceId{1}, 0, 0, 10));
  t.clipsets.push_back(track::Clipset::create("v2"));
  t.clipsets[1].clips.push_back(clip::Clip::audio(ClipId{3}, "b", SourceId{1}, 0, 0, 10));
  t.clipsets[1].clips.push_back(clip::Clip::audio(ClipId{4}, "c", SourceId{1}, 0, 20, 10));
  s.tracks.push_back(t);
  EXPECT_EQ(wn::active_clip_count(s), 1U);
  s.tracks.mut(0).active_clipset = 1;
  EXPECT_EQ(wn::active_clip_count(s), 2U);
  s.tracks.mut(0).active_clipset = 7;  // no active version adds nothing
  EXPECT_EQ(wn::active_clip_count(s), 0U);
}

TEST(MetadataNotes, OneStepPerRunFoldedWhileItIsTheNewest) {
  davud_engine::Engine engine;
  std::size_t run = 0;
  wn::write_notes(engine, "a", run);
  wn::write_notes(engine, "ab", run);
  EXPECT_EQ(engine.undo_history(), (std::vector<std::string>{"Project Notes"}));
  EXPECT_TRUE(engine.is_dirty());
  // Another step in between: the next typing starts a step of its own.
  ASSERT_TRUE(engine.execute("track.new", {{"name", "Vox"}, {"kind", "audio"}}).has_value());
  wn::write_notes(engine, "abc", run);
  EXPECT_EQ(engine.undo_history().back(), "Project Notes");
  EXPECT_EQ(engine.undo_history().size(), 3U);
  // Writing the same text is no change and no step.
  run = 0;
  wn::write_notes(engine, "abc", run);
  EXPECT_EQ(engine.undo_history().size(), 3U);
}

class MetadataWindow : public panel_frames::PanelFrames {
 protected:
  MetadataWindow()
      : PanelFrames([](davud_ui::SoundApp& app) { wn::metadata(app.core, *app.gui_context); }, ImVec2(380, 420)) {}
  ImVec2 notes_field() { return ImVec2(190.0F, 400.0F); }
};

TEST_F(MetadataWindow, TypedNotesSurviveUndoingAnEarlierCommand) {
  ok("track.new", {{"name", "Vox"}, {"kind", "audio"}});
  const std::size_t tracks = app_.engine.session().tracks.size();
  frames(2);
  click(notes_field());
  type("Mix");
  type(" notes");
  EXPECT_EQ(app_.engine.session().comments, "Mix notes");
  // Typing is one step, however many frames it took.
  EXPECT_EQ(app_.engine.undo_history(), (std::vector<std::string>{"New...", "Project Notes"}));
  // Leave the field, then type again: a second run.
  click(ImVec2(20.0F, 20.0F));
  click(notes_field());
  type("!");
  EXPECT_EQ(app_.engine.undo_history().size(), 3U);
  click(ImVec2(20.0F, 20.0F));
  ASSERT_TRUE(app_.engine.undo());
  frames(2);
  EXPECT_EQ(app_.engine.session().comments, "Mix notes");
  ASSERT_TRUE(app_.engine.undo());
  ASSERT_TRUE(app_.engine.redo());
  frames(2);
  EXPECT_EQ(app_.engine.session().comments, "Mix notes");
  EXPECT_EQ(app_.engine.session().tracks.size(), tracks);
}

}  // namespace metadata_test
