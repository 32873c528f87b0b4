// The Clip Library: which rows a search finds, their order, the cached rows
// following the session, and a click selecting its entry, driven through the
// toolkit's event queue against a real engine.

#include <string>
#include <vector>

#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/panels/clips.h"
#include "panel_frames.h"

namespace clips_test {

namespace cl = davud_ui::panels::clips;
using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::TrackId;
using davud_model::session::Session;

davud_model::source::Source source(std::uint64_t id, std::string name, std::uint16_t channels) {
  davud_model::source::Source s;
  s.id = SourceId{id};
  s.name = std::move(name);
  s.channels = channels;
  return s;
}

Session library() {
  Session s;
  s.sources = {source(1, "Kick", 2), source(2, "Snare", 1), source(3, "Über Pad", 2)};
  auto a = davud_model::track::Track::create(TrackId{10}, "Drums", davud_model::track::TrackKind::Audio, {}, {9, 9, 9});
  a.clipsets[0].clips.push_back(davud_model::clip::Clip::audio(ClipId{20}, "Kick 1", SourceId{1}, 0, 0, 100));
  a.clipsets[0].clips.push_back(davud_model::clip::Clip::audio(ClipId{21}, "Fill", SourceId{2}, 0, 200, 100));
  // A second version that is not active: its clips are not listed.
  a.clipsets.push_back(davud_model::track::Clipset::create("v2"));
  a.clipsets[1].clips.push_back(davud_model::clip::Clip::audio(ClipId{22}, "Kick alt", SourceId{1}, 0, 0, 100));
  s.tracks.push_back(a);
  return s;
}

TEST(ClipLibraryRows, SearchMatchesLabelsIgnoringCaseSourcesFirst) {
  const Session s = library();
  struct Case {
    std::string search;
    std::vector<cl::ClipRow> rows;
  };
  const std::vector<Case> cases = {
      {"", {{true, 0, 0}, {true, 1, 0}, {true, 2, 0}, {false, 0, 0}, {false, 0, 1}}},
      {"kick", {{true, 0, 0}, {false, 0, 0}}},
      {"2ch", {{true, 0, 0}, {true, 2, 0}}},  // the channel count belongs to sources only
      {"über", {{true, 2, 0}}},
      {"nothing", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(cl::clip_rows(s, cl::lower(c.search)), c.rows) << c.search;
  EXPECT_EQ(cl::lower("ÜBER Kick ÄÖ"), "über kick äö");
  EXPECT_EQ(cl::source_label("Kick", 2), "Kick (2ch)");
}

class ClipLibraryPanel : public panel_frames::PanelFrames {
 protected:
  ClipLibraryPanel() : PanelFrames([](davud_ui::SoundApp& app) { cl::clip_list(app.core, *app.dialogs); }, ImVec2(320, 400)) {
    app_.engine.session_mut() = library();
  }
  ImVec2 row(int i) {
    ImGuiWindow* list = child("clips_scroll");
    EXPECT_NE(list, nullptr);
    const float pitch = 17.0F + ImGui::GetStyle().ItemSpacing.y;
    return list == nullptr ? ImVec2() : ImVec2(list->Pos.x + 60.0F, list->Pos.y + pitch * i + 8.5F);
  }
};

TEST_F(ClipLibraryPanel, ClicksSelectSourcesAndClipsAndRowsFollowTheSession) {
  frames(2);
  click(row(1));
  EXPECT_EQ(app_.engine.session().edit.selected_sources, (std::vector<SourceId>{SourceId{2}}));
  click(row(4));
  EXPECT_EQ(app_.engine.session().edit.selected_clips, (std::vector<ClipId>{ClipId{21}}));
  // A renamed clip shows at once; the cached rows are rebuilt when the revision moves.
  ok("clip.rename", {{"clip", 21}, {"name", "Break"}});
  frames(2);
  const auto cached =
      davud_ui::docking::kit_context(app_.core).memory().get<cl::ClipRows>(davud_kit::ui::derive(0, "clip_rows"));
  ASSERT_TRUE(cached.has_value());
  EXPECT_EQ(cached->counter, app_.engine.revision());
  // Every source is used by a clip but "Über Pad": one unused file.
  EXPECT_EQ(cl::remove_unused_key(app_.core), 1U);
}

TEST_F(ClipLibraryPanel, TypedSearchNarrowsTheList) {
  frames(2);
  ImGuiWindow* panel = ImGui::FindWindowByName("panel");
  ASSERT_NE(panel, nullptr);
  // The search field lies under the 22-point header.
  click(ImVec2(panel->Pos.x + 100.0F, panel->Pos.y + 8.0F + 22.0F + 4.0F + 10.0F));
  type("FILL");
  frames(2);
  const auto cached =
      davud_ui::docking::kit_context(app_.core).memory().get<cl::ClipRows>(davud_kit::ui::derive(0, "clip_rows"));
  ASSERT_TRUE(cached.has_value());
  EXPECT_EQ(cached->filter, "fill");
  EXPECT_EQ(*cached->rows, (std::vector<cl::ClipRow>{{false, 0, 1}}));
  click(row(0));
  EXPECT_EQ(app_.engine.session().edit.selected_clips, (std::vector<ClipId>{ClipId{21}}));
}

// The button only opens the dialog that lists the files; nothing leaves the
// project before that dialog is confirmed.
TEST_F(ClipLibraryPanel, RemoveUnusedOpensTheDialogThatListsTheFiles) {
  frames(2);
  ImGuiWindow* list = child("clips_scroll");
  ASSERT_NE(list, nullptr);
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  // The button stands right above the list, 2 points and the spacing apart.
  click(ImVec2(list->Pos.x + 100.0F, list->Pos.y - 2.0F * spacing - 2.0F - 10.0F));
  EXPECT_EQ(app_.dialogs->open_name(), "remove_unused");
  const auto* form = app_.dialogs->pending ? std::get_if<davud_ui::dialogs::RemoveUnused>(&*app_.dialogs->pending) : nullptr;
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->names, (std::vector<std::string>{"Über Pad"}));
  EXPECT_EQ(app_.engine.session().sources.size(), 3U);
}

}  // namespace clips_test
