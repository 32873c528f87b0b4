// The Project Info window: its texts from the session, and the form's fields
// committed as session.info commands when the user leaves them, driven
// through the toolkit's event queue against a real engine.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "davud/kit/testing/imgui_state.h"
#include "davud/ui/i18n/lang.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/panels/about.h"
#include "davud/ui/panels/floating.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/widgets/text.h"
#include "panel_frames.h"

namespace project_info_test {

namespace ab = davud_ui::panels::about;
using davud_model::session::Session;
using davud_time::tempo::TempoEvent;
using davud_time::tempo::MeterEvent;

davud_model::track::Track track(std::uint64_t id, davud_model::track::TrackKind kind, int clips) {
  auto t = davud_model::track::Track::create(davud_model::TrackId{id}, "T" + std::to_string(id), kind, {}, {1, 2, 3});
  for (int i = 0; i < clips; ++i) {
    t.clipsets[0].clips.push_back(davud_model::clip::Clip::audio(davud_model::ClipId{id * 100 + i}, "c", {}, 0,
                                                                  1000 * (i + 1), 500));
  }
  return t;
}

TEST(ProjectInfoTexts, TempoAndMeterAtTheStart) {
  struct Case {
    std::vector<TempoEvent> tempos;
    std::string song_line;
    double bpm;
  };
  const std::vector<Case> cases = {
      {{}, "120 BPM", 120.0},
      {{{0, 98.5}}, "98.5 BPM", 98.5},
      {{{960, 140.0}}, "140 BPM", 140.0},  // the first event lies after 0
      {{{-10, 90.0}, {0, 100.0}}, "100 BPM  ·  with tempo changes", 100.0},
      {{{0, 120.0}, {960, 60.0}}, "120 BPM  ·  with tempo changes", 120.0},
      {{{0, 133.333}}, "133.33 BPM", 133.333},
  };
  for (const Case& c : cases) {
    davud_time::tempo::TempoMap map;
    map.tempos = c.tempos;
    EXPECT_EQ(ab::song_tempo_line(map), c.song_line);
    EXPECT_DOUBLE_EQ(ab::tempo_at_start(map), c.bpm);
  }
  davud_time::tempo::TempoMap map;
  EXPECT_EQ(ab::meter_at_start(map), (std::pair<std::uint32_t, std::uint32_t>{4, 4}));
  map.meters = {MeterEvent{1920, 7, 8}};
  EXPECT_EQ(ab::meter_at_start(map), (std::pair<std::uint32_t, std::uint32_t>{7, 8}));
  map.meters = {MeterEvent{0, 3, 4}, MeterEvent{3840, 6, 8}};
  EXPECT_EQ(ab::meter_at_start(map), (std::pair<std::uint32_t, std::uint32_t>{3, 4}));
}

TEST(ProjectInfoTexts, OverviewFiguresCountOnlyTheActiveVersions) {
  using davud_model::track::TrackKind;
  Session empty;
  empty.sample_rate.hz = 48000;
  const auto none = ab::overview_figures(empty);
  std::vector<std::string> values;
  for (const auto& f : none) values.push_back(f.value);
  EXPECT_EQ(values, (std::vector<std::string>{"48000 Hz", "24-bit", empty.format_position(0, davud_time::format::TimeFormat::MinSecs),
                                              "120.00", "4/4", "0", "0", "0 · 0", "0", "0"}));

  Session s;
  s.sample_rate.hz = 44100;
  s.bit_depth = davud_model::session::BitDepthSetting::Float32;
  s.tracks.push_back(track(1, TrackKind::Audio, 2));
  s.tracks.push_back(track(2, TrackKind::Midi, 1));
  s.tracks.push_back(track(3, TrackKind::Instrument, 0));
  // A clip in a version that is not active counts neither as a clip nor in the length.
  auto other = track(4, TrackKind::Audio, 0);
  other.clipsets.push_back(davud_model::track::Clipset::create("v2"));
  other.clipsets[1].clips.push_back(davud_model::clip::Clip::audio(davud_model::ClipId{999}, "late", {}, 0, 900000, 10));
  s.tracks.push_back(other);
  auto gone = track(5, TrackKind::Audio, 1);
  gone.active_clipset = 7;  // out of range: no active version
  s.tracks.push_back(gone);
  const auto f = ab::overview_figures(s);
  EXPECT_EQ(f[1].value, "32-bit float");
  EXPECT_EQ(ab::session_length(s), 2500);
  EXPECT_EQ(f[2].value, s.format_position(2500, davud_time::format::TimeFormat::MinSecs));
  EXPECT_EQ(f[6].value, "5");
  EXPECT_EQ(f[7].value, "3 · 1");
  EXPECT_EQ(f[8].value, "3");
}

TEST(ProjectInfoTexts, TrackSummaryMarkerNumberTitleAndSubtitle) {
  using davud_model::track::TrackKind;
  auto midi = track(1, TrackKind::Midi, 1);
  midi.mixer.mute = true;
  midi.mixer.solo = true;
  EXPECT_EQ(ab::track_summary(midi), "midi · 1 clip · muted · solo");
  auto folder = track(2, TrackKind::Folder, 0);
  folder.inactive = true;
  folder.mixer.solo = true;
  EXPECT_EQ(ab::track_summary(folder), "folder · 0 clips · inactive · solo");
  EXPECT_EQ(ab::track_summary(track(3, TrackKind::Audio, 3)), "audio · 3 clips");
  EXPECT_EQ(ab::marker_number_text(5), " 5");
  EXPECT_EQ(ab::marker_number_text(123), "123");

  Session s;
  EXPECT_EQ(ab::title_text(s), "Untitled");
  EXPECT_EQ(ab::subtitle_text(s, std::nullopt), "Not saved yet");
  s.info["title"] = "Song";
  s.info["artist"] = "Band";
  EXPECT_EQ(ab::title_text(s), "Song");
  EXPECT_EQ(ab::subtitle_text(s, std::nullopt), "Band  ·  Not saved yet");
  EXPECT_EQ(ab::subtitle_text(s, std::string("/x/a.dvd")), "Band  ·  /x/a.dvd");
  EXPECT_EQ(ab::key_hint(s), "C minor");
  s.key_signatures = {{0, "D major"}, {96000, "E minor"}};
  EXPECT_EQ(ab::key_hint(s), "D major");
  EXPECT_EQ(ab::info_hint("isrc"), "CC-XXX-YY-NNNNN");
  EXPECT_EQ(ab::info_hint("title"), "");
}

class ProjectInfoWindow : public panel_frames::PanelFrames {
 protected:
  ProjectInfoWindow()
      : PanelFrames(
            [](davud_ui::SoundApp& app) { ab::session_info(app.core, davud_ui::docking::kit_context(app.core)); },
            ImVec2(1000, 800)) {
    app_.state.show_session_info = true;
  }
  ImGuiWindow* window() {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
      if (std::string_view(w->Name).find("Project Info") != std::string_view::npos && w->Active &&
          w->ParentWindow == nullptr)
        return w;
    }
    return nullptr;
  }
  // The tab strip's tabs in order lie at x = 28 + ..., 26 points tall under the title lines.
  ImVec2 field(int row) {
    ImGuiWindow* body = child("project_info_body");
    EXPECT_NE(body, nullptr);
    return body == nullptr ? ImVec2() : ImVec2(body->Pos.x + 300, body->Pos.y + 34.0F * row + 12.0F);
  }
  ImVec2 tab(int index) {
    ImGuiWindow* body = child("project_info_body");
    const float y = body->Pos.y - 16.0F - 13.0F;
    // Tab labels: Overview, Credits, ... measured like the strip measures them.
    float x = body->Pos.x;
    for (int i = 0; i < index; ++i) {
      x += davud_ui::widgets::text_size(davud_ui::widgets::Family::Bold, 11.5F, ab::kInfoTabs[i].second).first + 22.0F;
    }
    return ImVec2(x + 4.0F, y);
  }
  std::vector<std::string> history() { return app_.engine.undo_history(); }
};

TEST_F(ProjectInfoWindow, LeavingAChangedFieldIsOneCommandAndTheTitleFollows) {
  frames(3);
  ASSERT_NE(window(), nullptr);
  click(tab(1));  // Credits
  frames(2);
  click(field(0));  // Title
  type("Night Drive");
  frame();
  EXPECT_EQ(app_.engine.session().info.count("title"), 0U);
  key(ImGuiKey_Enter);
  frames(2);
  EXPECT_EQ(app_.engine.session().info.at("title"), "Night Drive");
  EXPECT_EQ(history(), (std::vector<std::string>{"Project Info"}));
  EXPECT_EQ(ab::title_text(app_.engine.session()), "Night Drive");
  // Changed and changed back before leaving: nothing.
  click(field(1));  // Artist
  type("x");
  key(ImGuiKey_Backspace);
  click(tab(0));
  EXPECT_EQ(history().size(), 1U);
  // Typed, then a click on another tab commits it first.
  click(tab(1));
  frames(2);
  click(field(1));
  type("Band");
  click(tab(2));
  EXPECT_EQ(app_.engine.session().info.at("artist"), "Band");
  EXPECT_EQ(history().size(), 2U);
  // Undo from elsewhere shows at once in the unfocused field.
  ok("edit.undo");
  frames(2);
  EXPECT_EQ(app_.engine.session().info.count("artist"), 0U);
}

TEST_F(ProjectInfoWindow, ClosingAndReopeningKeepsTheTab) {
  frames(3);
  click(tab(3));
  ImGuiWindow* w = window();
  ASSERT_NE(w, nullptr);
  // The close cross at the right end of the title line.
  click(ImVec2(w->Pos.x + 28 + 560 - 11, w->Pos.y + 22 + 14));
  EXPECT_FALSE(app_.state.show_session_info);
  app_.state.show_session_info = true;
  frames(2);
  const auto tab_now =
      davud_ui::docking::kit_context(app_.core).memory().get<std::size_t>(davud_kit::ui::derive(0, "project_info_tab"));
  EXPECT_EQ(tab_now, std::optional<std::size_t>(3));
}

TEST_F(ProjectInfoWindow, ALongTextIsCommittedWholeAndShownAsStored) {
  frames(3);
  click(tab(2));  // Song: tempo and meter lines above the fields
  frames(2);
  const ImVec2 genre(field(1).x, field(1).y + 2 * 30.0F + 6.0F);
  click(genre);
  type(std::string(4100, 'x'));
  key(ImGuiKey_Enter);
  frames(3);
  // The command keeps the first 4000 characters; the field then shows what is stored.
  EXPECT_EQ(app_.engine.session().info.at("genre").size(), 4000U);
  EXPECT_EQ(app_.engine.undo_history(), (std::vector<std::string>{"Project Info"}));
  const auto drafts = davud_ui::docking::kit_context(app_.core).memory().get<std::map<std::string, std::string>>(
      davud_kit::ui::derive(0, "project_info_drafts"));
  ASSERT_TRUE(drafts.has_value());
  EXPECT_EQ(drafts->at("genre").size(), 4000U);
  // A field left with only spaces is cleared.
  click(genre);
  key(ImGuiKey_A, true);
  type("   ");
  key(ImGuiKey_Enter);
  frames(2);
  EXPECT_EQ(app_.engine.session().info.count("genre"), 0U);
}

class AboutWindow : public panel_frames::PanelFrames {
 protected:
  AboutWindow()
      : PanelFrames([](davud_ui::SoundApp& app) { ab::about(app.core, davud_ui::docking::kit_context(app.core)); },
                    ImVec2(1000, 800)) {
    app_.state.show_about = true;
  }
  ImGuiWindow* card() {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
      if (std::string_view(w->Name).find("About DAVUD STUDIO") != std::string_view::npos && w->Active) return w;
    }
    return nullptr;
  }
};

TEST_F(AboutWindow, TheCardIsItsSizeAndEscapeOrTheCrossCloseIt) {
  frames(3);
  ImGuiWindow* w = card();
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(w->Size.x, 760.0F);
  EXPECT_FLOAT_EQ(w->Size.y, 475.0F);
  // The cross is a button named "Close" for the accessibility tree, 28 points square at its place.
  const davud_kit::ui::AccessNode* cross = nullptr;
  for (const auto& node : app_.gui_context->access().nodes()) {
    if (node.role == davud_kit::ui::Role::Button && node.label == "Close") cross = &node;
  }
  ASSERT_NE(cross, nullptr);
  EXPECT_FLOAT_EQ(cross->rect.center_x(), w->Pos.x + 760.0F - 26.0F);
  EXPECT_FLOAT_EQ(cross->rect.center_y(), w->Pos.y + 26.0F);
  EXPECT_FLOAT_EQ(cross->rect.width(), 28.0F);
  // Escape closes it wherever the pointer is.
  move(5, 5);
  key(ImGuiKey_Escape);
  EXPECT_FALSE(app_.state.show_about);
  app_.state.show_about = true;
  frames(2);
  w = card();
  ASSERT_NE(w, nullptr);
  click(ImVec2(w->Pos.x + 760.0F - 26.0F, w->Pos.y + 26.0F));
  EXPECT_FALSE(app_.state.show_about);
  // Nothing of the session changed.
  EXPECT_TRUE(app_.engine.undo_history().empty());
}

// The overview's five columns: a figure's label that is longer in another
// language is drawn smaller, then cut, and never runs into the next column.
class FigureLabels : public panel_frames::PanelFrames {
 protected:
  FigureLabels() : PanelFrames([this](davud_ui::SoundApp&) { if (check) check(); }) {}
  std::function<void()> check;
};

TEST_F(FigureLabels, EachLabelFitsItsColumnInEveryLanguage) {
  namespace i18n = davud_ui::i18n;
  using davud_ui::widgets::Family;
  const auto session = Session::create("Song", 48000);
  constexpr float kRoom = 96.0F;  // a fifth of the window's width, less the gap
  bool checked = false;
  check = [&] {
    checked = true;
    for (std::uint8_t lang = 0; lang < 8; ++lang) {
      i18n::CURRENT.store(lang);
      for (const auto& figure : ab::overview_figures(session)) {
        const std::string_view shown = i18n::tr(figure.label);
        SCOPED_TRACE(std::string(shown));
        const auto label = ab::figure_label(shown, kRoom);
        EXPECT_LE(davud_ui::widgets::text_size(Family::Proportional, label.size, label.text).first, kRoom);
        EXPECT_GE(label.size, 10.5F * 0.8F);
        if (davud_ui::widgets::text_size(Family::Proportional, 10.5F, shown).first <= kRoom) {
          EXPECT_EQ(label.size, 10.5F) << "a label that fits is drawn as it is";
          EXPECT_EQ(label.text, shown);
        }
      }
    }
    i18n::CURRENT.store(0);
  };
  frame();
  ASSERT_TRUE(checked);
  // The Russian sample rate is longer than a column: it is not drawn whole at full size.
  i18n::CURRENT.store(static_cast<std::uint8_t>(i18n::Lang::Ru));
  const std::string_view rate = i18n::tr("Sample rate");
  i18n::CURRENT.store(0);
  ASSERT_GT(davud_ui::widgets::text_size(Family::Proportional, 10.5F, rate).first, kRoom) << "the case this is about";
}

}  // namespace project_info_test
