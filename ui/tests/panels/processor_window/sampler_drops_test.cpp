// Audio files dropped onto a sampler: which names count as audio, which
// announced place takes a release, and the drop handed to the sampler while
// other files stay ordinary drops.

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_impl_null.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "davud/model/session.h"
#include "davud/ui/panels/floating.h"
#include "davud/ui/panels/sampler_drops.h"
#include "davud/ui/state/drop_targets.h"
#include "davud/ui/sound_app.h"

namespace sampler_drops_test {

namespace sw = davud_ui::panels::sampler_window;
using davud_model::TrackId;

// The check looks only at what follows the last dot and ignores case, so "/a/b.txt.wav" counts and
// "/a/b.wav.txt" does not. A name that is nothing but ".wav" has no extension: its leading dot
// starts the name.
TEST(SampleDrops, AudioNamesByTheirLastExtension) {
  const std::pair<const char*, bool> cases[] = {
      {"/a/take.wav", true}, {"/a/take.WAV", true}, {"/a/take.flac", true}, {"/a/.wav", false},
      {"/a/notes.txt", false}, {"/a/take", false}, {"/a/take.", false},   {"/a/..", false},
      {"/a/b.wav.txt", false}, {"/a/b.txt.wav", true},
  };
  // The path is streamed into the message because one loop covers the whole table and a failure
  // would not tell its row otherwise.
  for (const auto& [path, audio] : cases) EXPECT_EQ(sw::is_audio_name(path), audio) << path;
}

// The two squares overlap from 50 to 100 on both axes, so (75, 75) lies in both and the later
// entry wins. The third argument matters only when the release has no position.
TEST(SampleDrops, TheLastAnnouncedTargetUnderTheReleaseTakesIt) {
  const std::vector<sw::DropTarget> targets{{{0, 0, 100, 100}, TrackId{1}}, {{50, 50, 150, 150}, TrackId{2}}};
  const std::vector<TrackId> none;
  // With no position known, a list of exactly one track decides the drop. No track or two tracks
  // leave it undecided.
  const std::vector<TrackId> one{TrackId{7}};
  const std::vector<TrackId> two{TrackId{7}, TrackId{8}};
  EXPECT_EQ(sw::drop_track(targets, std::array<float, 2>{75, 75}, none), TrackId{2});
  EXPECT_EQ(sw::drop_track(targets, std::array<float, 2>{10, 10}, none), TrackId{1});
  EXPECT_EQ(sw::drop_track(targets, std::array<float, 2>{100, 20}, none), TrackId{1});  // edges count
  // A known position outside both targets gives nothing, even though one fallback track is
  // offered. A release in empty space must not land on a sampler.
  EXPECT_EQ(sw::drop_track(targets, std::array<float, 2>{400, 20}, one), std::nullopt);
  EXPECT_EQ(sw::drop_track(targets, std::nullopt, one), TrackId{7});
  EXPECT_EQ(sw::drop_track(targets, std::nullopt, two), std::nullopt);
  EXPECT_EQ(sw::drop_track({}, std::nullopt, none), std::nullopt);
}

class Drops : public ::testing::Test {
 protected:
  // The new context has to be current before its IO is touched and before the null backend starts,
  // because both act on the current context. The former one is kept so that the destructor can put
  // it back.
  Drops() : app_{davud_engine::Engine{}, nullptr, {}} {
    previous_ = ImGui::GetCurrentContext();
    ctx_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx_);
    // Without a file name the toolkit neither reads nor writes window settings, so no layout leaks
    // between runs.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplNull_Init();
    // The process id keeps test processes that run side by side out of each other's folder.
    dir_ = std::filesystem::temp_directory_path() / ("davud_sampler_drops_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  // The backend shuts down while its context still exists and is current; only then is the context
  // destroyed. app_ is a member and goes after this body, so it outlives the context.
  ~Drops() override {
    ImGui_ImplNull_Shutdown();
    ImGui::DestroyContext(ctx_);
    ImGui::SetCurrentContext(previous_);
    std::filesystem::remove_all(dir_);
  }
  // Creates the track by command, then finds its id by name. The first match wins, so names within
  // one test must differ. A refused command is recorded as a failure and yields a default id.
  TrackId add(std::string_view name, std::string_view kind) {
    const auto made = app_.run("track.new", {{"name", name}, {"kind", kind}, {"format", "stereo"}});
    EXPECT_TRUE(made.has_value()) << (made ? "" : made.error());
    for (const auto& t : app_.engine.session().tracks) {
      if (t.name == name) return t.id;
    }
    return {};
  }
  // The frame's release of the dropped files at `at`.
  void offer(std::optional<std::array<float, 2>> at) {
    // The app's own list of dropped files is handed in, so a test can read afterwards which files
    // were left for ordinary handling.
    sw::offer_drops(app_.core, app_.dropped_files, app_.drop_targets, at);
  }
  // One frame in which `body` announces its places.
  template <class Body>
  void frame(Body body) {
    // The backend's frame starts before the toolkit's, and the body runs between NewFrame and
    // Render, the only span in which drawing calls are allowed.
    ImGui_ImplNull_NewFrame();
    ImGui::NewFrame();
    body();
    ImGui::Render();
  }

  davud_ui::SoundApp app_;
  ImGuiContext* previous_ = nullptr;
  ImGuiContext* ctx_ = nullptr;
  std::filesystem::path dir_;
};

TEST_F(Drops, OutlineOnlyWhileFilesHoverInsideTheTarget) {
  const davud_ui::widgets::Rect place{10, 10, 110, 60};
  // The rectangle ends at (110, 60) and that corner still counts as inside, while (300, 30) is
  // past its right edge. No hover position means no file is over the window.
  const std::pair<std::optional<std::array<float, 2>>, bool> cases[] = {
      {std::nullopt, false}, {std::array<float, 2>{50, 30}, true}, {std::array<float, 2>{110, 60}, true},
      {std::array<float, 2>{300, 30}, false}};
  for (const auto& [hover, outlined] : cases) {
    app_.file_hover = hover;
    // drop_target appends to the list. Without this clear the second case would find two entries
    // and the size check would fail.
    app_.drop_targets.clear();
    bool got = false;
    frame([&] { got = sw::drop_target(app_.drop_targets, app_.file_hover, place, TrackId{3}); });
    EXPECT_EQ(got, outlined);
    ASSERT_EQ(app_.drop_targets.size(), 1U);  // announced whether outlined or not
  }
}

TEST_F(Drops, AWavAndATextFileDroppedTogetherOnASampler) {
  const auto keys = add("Keys", "instrument");
  const auto wav = dir_ / "hit.wav";
  // Needs sox on the path. It writes a quarter second of a 220 Hz stereo tone at 48 kHz, so the
  // load works on a genuine file; the quotes keep a folder name with spaces in one piece.
  ASSERT_EQ(std::system(("sox -n -r 48000 -c 2 '" + wav.string() + "' synth 0.25 sine 220 2>/dev/null").c_str()), 0);
  const auto text = dir_ / "notes.txt";
  std::ofstream(text) << "not audio\n";
  // The target is placed by hand instead of through a drawn frame, since offer_drops only reads
  // the list.
  app_.drop_targets.push_back({{0, 0, 200, 200}, keys});
  // The text file comes first, so the audio file has to be found behind it and not just taken from
  // the front.
  app_.dropped_files = {text, wav};
  offer(std::array<float, 2>{20, 20});
  // Looked up after the drop, so the pointer shows the track as the load left it.
  const auto* track = app_.engine.session().track(keys);
  ASSERT_TRUE(track->instrument);
  EXPECT_EQ(track->instrument->plugin, "sampler");
  EXPECT_TRUE(track->instrument->sample.has_value());
  EXPECT_EQ(app_.status, "hit loaded into the sampler");
  EXPECT_EQ(app_.dropped_files, (std::vector<std::filesystem::path>{text}));  // an ordinary drop
  const davud_ui::WindowKey window{keys.value, davud_ui::panels::kInstrumentSlot};
  // The drop also opens the instrument's window; a count of exactly one rules out both a missing
  // and a doubled entry.
  EXPECT_EQ(std::count(app_.state.plugin_windows.begin(), app_.state.plugin_windows.end(), window), 1);

  // Released outside every target: nothing goes to a sampler.
  app_.dropped_files = {wav};
  // (500, 500) is beyond the 200-point target that is still announced, so the wave file stays in
  // the list.
  offer(std::array<float, 2>{500, 500});
  EXPECT_EQ(app_.dropped_files.size(), 1U);
}

TEST_F(Drops, AFailedLoadNamesThePathAndTheError) {
  // This time the target is an audio track, whereas the successful drop above went to an
  // instrument track.
  const auto bus = add("Bus", "audio");
  const auto wav = dir_ / "hit.wav";
  ASSERT_EQ(std::system(("sox -n -r 48000 -c 1 '" + wav.string() + "' synth 0.1 sine 220 2>/dev/null").c_str()), 0);
  app_.drop_targets.push_back({{0, 0, 200, 200}, bus});
  app_.dropped_files = {wav};
  offer(std::array<float, 2>{20, 20});
  // The status begins with the full path, not the short name a success shows, and the error text
  // follows the colon.
  EXPECT_TRUE(app_.status.starts_with(wav.string() + ": ")) << app_.status;
  // A failed load must not leave a window open for an instrument that is not there.
  EXPECT_TRUE(app_.state.plugin_windows.empty());
}

}  // namespace sampler_drops_test
