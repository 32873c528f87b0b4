// Recorded takes: the files planned for armed tracks, what each take reads,
// the span a take covers while recording, and placing finished take files as
// sources, clips and lanes.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "../io_files_fixture.h"
#include "davud/audio-io/wav.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/record.h"
#include "davud/engine/io/record_plan.h"
#include "davud/engine/io/save.h"
#include "davud/engine/io/session_open.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace record_takes_test {

using namespace io_files_test;
using davud_engine::Engine;
using davud_model::BusId;
using davud_model::TrackId;
using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Route;
using davud_model::track::TrackKind;
using davud_time::Range;
namespace record = davud_engine::io::record;

// Sessions and take files here share this rate unless a test passes another, so one second is
// 8,000 frames on both sides and the expected lengths need no conversion.
constexpr std::uint32_t kRate = 8'000;

// Returns the id rather than the position or name, because positions move when tracks are erased
// and the session may give a duplicate name a different spelling. The lookup after adding is
// dereferenced unchecked, which holds because the track was added just before.
TrackId add(Engine& engine, TrackKind kind, const std::string& name, ChannelFormat format = ChannelFormat::stereo(),
            bool armed = true) {
  auto& session = engine.session_mut();
  const TrackId id = session.add_track(kind, format, name);
  session.tracks.mut(*session.track_index(id)).mixer.record_arm = armed;
  return id;
}

class RecordPlan : public ProjectDir {
 protected:
  Engine engine{davud_model::session::Session::create("Song", kRate)};

  // The sources share one name and one path, so only how many there are can move the take numbers:
  // five sources make the next take number 06.
  void add_sources(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) add_pool_source(engine.session_mut(), "s", "s.wav", nullptr, false);
  }
  // Paths are compared relative to the test's own directory, so the expectations hold wherever
  // that directory lies.
  std::vector<std::string> names(const std::vector<record::TakeFile>& takes) const {
    std::vector<std::string> out;
    for (const auto& take : takes) out.push_back(fs::relative(take.path, dir_).string());
    return out;
  }
};

// Of the six tracks added, the MIDI one, the disarmed one and the inactive one get no file. The
// two tracks named "Gtr" are planned in one call before any file exists, so the plan must also
// count the names it has just handed out: 06 for the first and 07 for the second. In "Lead/Vox?"
// the slash and the question mark each become an underscore, and the number adds another.
TEST_F(RecordPlan, TakesAreNumberedPastTheSourcesAndFilesThatExist) {
  add_sources(5);
  const TrackId first = add(engine, TrackKind::Audio, "Gtr");
  add(engine, TrackKind::Midi, "Keys");
  add(engine, TrackKind::Audio, "Quiet", ChannelFormat::stereo(), false);
  const TrackId off = add(engine, TrackKind::Audio, "Off");
  engine.session_mut().tracks.mut(*engine.session().track_index(off)).inactive = true;
  const TrackId second = add(engine, TrackKind::Audio, "Gtr");  // named "Gtr 1" by the session
  // Setting the name directly gets round the session's renaming. Without it the two tracks would
  // have different file stems and never compete for a number.
  engine.session_mut().tracks.mut(*engine.session().track_index(second)).name = "Gtr";
  add(engine, TrackKind::Audio, "Lead/Vox?");

  const auto takes = record::armed_takes(engine, dir_ / "fallback");
  ASSERT_EQ(takes.size(), 3U);
  EXPECT_EQ(takes[0].track, first);
  EXPECT_EQ(takes[1].track, second);
  EXPECT_EQ(names(takes), (std::vector<std::string>{"fallback/Audio Files/Gtr_06.wav", "fallback/Audio Files/Gtr_07.wav",
                                                    "fallback/Audio Files/Lead_Vox__06.wav"}));

  // Beside a saved session; a file, or even a dangling link, under a name
  // moves the numbers on.
  engine.set_path((dir_ / "project" / "Song.kelx").string());
  spit(dir_ / "project" / "Audio Files" / "Gtr_06.wav", "x");
  // std::filesystem::exists follows links and would report this name as free, so the plan has to
  // notice the link itself and not its target.
  fs::create_symlink(dir_ / "nowhere", dir_ / "project" / "Audio Files" / "Lead_Vox__06.wav");
  EXPECT_EQ(names(record::armed_takes(engine, dir_ / "fallback")),
            (std::vector<std::string>{"project/Audio Files/Gtr_07.wav", "project/Audio Files/Gtr_08.wav",
                                      "project/Audio Files/Lead_Vox__07.wav"}));

  // So does a take still being recorded there, or left for its recovery,
  // which is to take its name when it is complete.
  spit(dir_ / "project" / "Audio Files" / ".Gtr_07.wav.recording", "x");
  // The unfinished file blocks only the stem and number it will end up with: "Gtr" moves from 07
  // and 08 to 08 and 09, while "Lead_Vox_" stays at 07.
  EXPECT_EQ(names(record::armed_takes(engine, dir_ / "fallback")),
            (std::vector<std::string>{"project/Audio Files/Gtr_08.wav", "project/Audio Files/Gtr_09.wav",
                                      "project/Audio Files/Lead_Vox__07.wav"}));
}

// With no sources the numbers start at 01, and each of the first thousand is occupied. The search
// must go on past them to 1001 and not give up or reuse a name. Two digits are a minimum width, so
// the number simply grows longer.
TEST_F(RecordPlan, ATrackWhoseThousandNamesAreTakenStillGetsAFreshFile) {
  add(engine, TrackKind::Audio, "Gtr");
  for (int n = 1; n <= 1'000; ++n) {
    spit(dir_ / "Audio Files" / fmt::format("Gtr_{:02}.wav", n), "");
  }
  const auto takes = record::armed_takes(engine, dir_);
  ASSERT_EQ(takes.size(), 1U);
  EXPECT_EQ(takes[0].path, dir_ / "Audio Files" / "Gtr_1001.wav");
}

// Input names count from one and the planned inputs from zero, so "In 3-8" means 2 to 7. On a
// device with 4 inputs they wrap by remainder: 2, 3, then 4 becomes 0, 5 becomes 1, and so on.
// With no inputs at all there is nothing to divide by, so each channel gets input 0 and the take
// keeps its channel count.
TEST_F(RecordPlan, InputsWrapOnTheDeviceAndBusesRecordApart) {
  const TrackId surround = add(engine, TrackKind::Audio, "Sur", ChannelFormat{ChannelFormat::Kind::Surround51, 0});
  const TrackId mono = add(engine, TrackKind::Audio, "Mic", ChannelFormat::mono());
  const TrackId bused = add(engine, TrackKind::Audio, "Print", ChannelFormat::stereo());
  auto& session = engine.session_mut();
  session.tracks.mut(*session.track_index(surround)).mixer.input = Route{Route::Hardware{"In 3-8"}};
  session.tracks.mut(*session.track_index(mono)).mixer.input = Route{Route::Hardware{"In 4"}};
  session.tracks.mut(*session.track_index(bused)).mixer.input = Route{Route::Bus{BusId{77}}};

  struct Case {
    std::size_t device_inputs;
    std::vector<std::uint64_t> surround;
    std::vector<std::uint64_t> mono;
  };
  for (const Case& c : {Case{4, {2, 3, 0, 1, 2, 3}, {3}}, Case{16, {2, 3, 4, 5, 6, 7}, {3}},
                        Case{0, {0, 0, 0, 0, 0, 0}, {0}}}) {
    // Only two of the three armed tracks are expected here: the one fed from a bus is left to
    // plan_bus_takes, so no track is planned twice.
    const auto plan = record::plan_takes(engine, dir_, c.device_inputs);
    ASSERT_EQ(plan.size(), 2U) << c.device_inputs;
    EXPECT_EQ(plan[0].track, surround);
    EXPECT_EQ(plan[0].inputs, c.surround) << c.device_inputs;
    EXPECT_EQ(plan[1].inputs, c.mono) << c.device_inputs;
    EXPECT_EQ(plan[1].path, dir_ / "Audio Files" / "Mic_01.wav");
  }
  const auto buses = record::plan_bus_takes(engine, dir_);
  ASSERT_EQ(buses.size(), 1U);
  // Nothing in this test creates bus 77, so the plan has to carry over the id from the track's
  // route as it stands. The 2 agrees with the stereo format of the track.
  EXPECT_EQ(buses[0], (record::BusTake{bused, BusId{77}, 2, dir_ / "Audio Files" / "Print_01.wav"}));
}

TEST(LiveSpan, WrapsIntoTheLoopAndCutsToThePunch) {
  struct Case {
    std::int64_t start;
    bool looping;
    std::int64_t pass;
    std::optional<Range> punch;
    // Counts the frames since the take began, not since the current pass began.
    std::int64_t recorded;
    // Holds where the take's first frame falls as the current pass counts, then the start and end
    // of what this pass covers. It is empty when there is nothing to cover: no frames yet, a loop
    // that has wrapped at this very frame, or a punch that has not been reached.
    std::optional<record::LiveSpan> span;
    // Added to the recorded frames to find the pass. With a lead of 300 and 150 recorded, 450
    // frames into 400-frame passes is 50 into the second pass, so the span ends at 1,050 and the
    // take's first frame counts as 1,000 + 300 - 400 = 900. Without looping the lead is ignored.
    std::int64_t lead = 0;
  };
  // A looping case with a pass length of 0 is treated as a straight take, as there is nothing to
  // divide by. In the last case start and length add up to 2 to the power of 63, one more than the
  // type can hold, so the end stops at INT64_MAX and does not turn negative.
  const Case cases[] = {
      // Begun 300 frames into a 400-frame loop: the first pass from 1,300;
      // 100 frames later the loop has wrapped, the take's first frame is at
      // 900 as this pass counts.
      {1'000, true, 400, std::nullopt, 50, record::LiveSpan{1'300, 1'300, 1'350}, 300},
      {1'000, true, 400, std::nullopt, 150, record::LiveSpan{900, 1'000, 1'050}, 300},
      {1'000, true, 400, std::nullopt, 100, std::nullopt, 300},
      {1'000, false, 0, std::nullopt, 50, record::LiveSpan{1'000, 1'000, 1'050}, 300},
      {1'000, false, 0, std::nullopt, 500, record::LiveSpan{1'000, 1'000, 1'500}},
      {1'000, false, 0, std::nullopt, 0, std::nullopt},
      // Third pass of a 400-frame loop: 100 frames into it, at 1,100.
      {1'000, true, 400, std::nullopt, 900, record::LiveSpan{200, 1'000, 1'100}},
      {1'000, true, 400, std::nullopt, 800, std::nullopt},
      {1'000, true, 0, std::nullopt, 900, record::LiveSpan{1'000, 1'000, 1'900}},
      {1'000, false, 0, Range{1'200, 1'300}, 500, record::LiveSpan{1'000, 1'200, 1'300}},
      {1'000, false, 0, Range{1'200, 1'300}, 150, std::nullopt},
      {std::int64_t{1} << 62, false, 0, std::nullopt, std::int64_t{1} << 62,
       record::LiveSpan{std::int64_t{1} << 62, std::int64_t{1} << 62, INT64_MAX}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(record::live_span(c.start, c.looping, c.pass, c.punch, c.recorded, c.lead), c.span)
        << c.start << " " << c.pass << " " << c.recorded << " " << c.lead;
  }
}

// A stereo take of `seconds` at `rate`: frame f holds f / rate / 100 on both channels.
davud_audio_io::AudioBuffer take_audio(double seconds, std::uint32_t rate = kRate) {
  const auto frames = static_cast<std::size_t>(seconds * rate);
  auto buffer = davud_audio_io::AudioBuffer::make(rate, 2, frames);
  // Each frame has its own value on a slow rising ramp, so audio that is shifted or cut short
  // differs from what was written, and even a ten-second take stays below 0.1.
  for (std::size_t f = 0; f < frames; ++f) {
    buffer.channels[0][f] = buffer.channels[1][f] = static_cast<float>(f) / static_cast<float>(rate) / 100.0F;
  }
  return buffer;
}

void write_take(const fs::path& path, const davud_audio_io::AudioBuffer& audio) {
  // Float32 stores the samples without rounding, which the exact comparison after saving and
  // reopening depends on. A failed assertion leaves only this helper, not the test that called it.
  auto bytes = davud_audio_io::wav::encode(audio, davud_audio_io::BitDepth::Float32, false, std::nullopt, false, false, 0);
  ASSERT_TRUE(bytes) << bytes.error().display();
  spit(path, std::string(bytes->begin(), bytes->end()));
}

struct Placed {
  std::int64_t start;
  std::int64_t length;
  std::int64_t offset;
  std::size_t lane;  // index of the clip set holding it
};

class PlaceTakes : public RecordPlan {
 protected:
  // Lists the lanes in order and the clips in the order they are stored, so comparing the result
  // checks the order of clips as well as their positions.
  std::vector<Placed> placed(TrackId id) const {
    std::vector<Placed> out;
    const auto& track = *engine.session().track(id);
    for (std::size_t lane = 0; lane < track.clipsets.size(); ++lane) {
      for (const auto& clip : track.clipsets[lane].clips) {
        const auto* audio = std::get_if<davud_model::clip::AudioContent>(&clip.content);
        // An offset of -1 marks a clip that holds no audio. Expected offsets are zero or more, so
        // such a clip can never match by accident.
        out.push_back(Placed{clip.start, clip.length, audio != nullptr ? audio->offset : -1, lane});
      }
    }
    return out;
  }
};

// This operator and PrintTo sit in the same namespace as the struct, where argument-dependent
// lookup finds them when GoogleTest compares and prints vectors of placed clips.
bool operator==(const Placed& a, const Placed& b) {
  return a.start == b.start && a.length == b.length && a.offset == b.offset && a.lane == b.lane;
}
void PrintTo(const Placed& p, std::ostream* os) {
  *os << "{" << p.start << ", " << p.length << ", offset " << p.offset << ", lane " << p.lane << "}";
}

TEST_F(PlaceTakes, LoopPassesGoOnLanesAndPunchCutsThem) {
  constexpr std::int64_t s = kRate;  // one second
  struct Case {
    std::string label;
    double seconds;
    std::int64_t start;
    // Empty for a take made without looping. The punch is independent of it and can cut a straight
    // take as well as each pass of a loop.
    std::optional<std::int64_t> pass;
    std::optional<Range> punch;
    std::vector<Placed> clips;
    std::vector<std::string> lanes;
    std::int64_t lead = 0;  // how far into the first pass the take began
  };
  // The offset says where in the take file a clip begins. In the punched loop the first pass
  // starts at 3 s with the file, so the punch at 4 s reads from 1 s; the second pass starts at 2 s
  // with file position 3 s, so the same punch reads from 5 s. A last pass of 2 s is kept, while
  // one of 0.4 s is dropped.
  const Case cases[] = {
      // Begun 1 s into a 4 s loop at 2 s: the first pass is what remained of
      // it, the next ones whole passes from the loop start on new lanes.
      {"6 s begun 1 s into a 4 s loop", 6.0, 2 * s, 4 * s, std::nullopt,
       {{3 * s, 3 * s, 0, 0}, {2 * s, 3 * s, 3 * s, 1}}, {"Vox", "Vox.02"}, 1 * s},
      {"9 s begun 3 s into a 4 s loop", 9.0, 2 * s, 4 * s, std::nullopt,
       {{5 * s, s, 0, 0}, {2 * s, 4 * s, s, 1}, {2 * s, 4 * s, 5 * s, 2}}, {"Vox", "Vox.02", "Vox.03"}, 3 * s},
      {"2 s begun 1 s into a 4 s loop", 2.0, 2 * s, 4 * s, std::nullopt, {{3 * s, 2 * s, 0, 0}}, {"Vox"}, 1 * s},
      {"begun 1 s into a 4 s loop, punched from 4 s to 5 s", 6.0, 2 * s, 4 * s, Range{4 * s, 5 * s},
       {{4 * s, s, s, 0}, {4 * s, s, 5 * s, 1}}, {"Vox", "Vox.02"}, 1 * s},
      {"10 s in a 4 s loop", 10.0, 2 * s, 4 * s, std::nullopt,
       {{2 * s, 4 * s, 0, 0}, {2 * s, 4 * s, 4 * s, 1}, {2 * s, 2 * s, 8 * s, 2}}, {"Vox", "Vox.02", "Vox.03"}},
      {"8.4 s in a 4 s loop drops the short tail", 8.4, 0, 4 * s, std::nullopt,
       {{0, 4 * s, 0, 0}, {0, 4 * s, 4 * s, 1}}, {"Vox", "Vox.02"}},
      // A plan of a loop too short for playback to go round (made before
      // recording knew it) is one straight take, not a thousand passes.
      {"1 s in a 64-frame loop", 1.0, 2 * s, 64, std::nullopt, {{2 * s, s, 0, 0}}, {"Vox"}},
      {"punched from 10 s to 12 s", 6.0, 8 * s, std::nullopt, Range{10 * s, 12 * s}, {{10 * s, 2 * s, 2 * s, 0}}, {"Vox"}},
      {"punch outside the take", 1.0, 0, std::nullopt, Range{5 * s, 6 * s}, {}, {"Vox"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new engine for each case empties the undo history and the lanes, which the checks below
    // compare as a whole.
    engine = Engine(davud_model::session::Session::create("Song", kRate));
    const TrackId vox = add(engine, TrackKind::Audio, "Vox");
    const fs::path take = dir_ / "Vox_01.wav";
    write_take(take, take_audio(c.seconds));
    const auto clips = record::add_recording_in(engine, c.start, {{vox, take}}, c.pass, c.punch, c.lead);
    EXPECT_EQ(clips.size(), c.clips.size());
    EXPECT_EQ(placed(vox), c.clips);
    std::vector<std::string> lanes;
    for (const auto& lane : engine.session().track(vox)->clipsets) lanes.push_back(lane.name);
    EXPECT_EQ(lanes, c.lanes);
    // The lane of the last pass becomes the active one. With one lane, or with nothing placed,
    // that is lane 0.
    EXPECT_EQ(engine.session().track(vox)->active_clipset, c.lanes.size() - 1);
    // However many lanes a take fills, it is a single undo step, and a take that places no clip
    // leaves no step behind.
    EXPECT_EQ(engine.undo_history(), c.clips.empty() ? std::vector<std::string>{} : std::vector<std::string>{"Record"});
  }
}

// Each of the three takes meets a different state: the "Gtr" file is never written, "Vox" has both
// file and track, and "Gone" has a file but loses its track. One bad take must not stop the
// others, and the single message starts with the path of the file that is not there.
TEST_F(PlaceTakes, ATakeCutsAwayWhatLayUnderItAndAMissingOneIsReported) {
  const TrackId vox = add(engine, TrackKind::Audio, "Vox");
  const TrackId gtr = add(engine, TrackKind::Audio, "Gtr");
  const TrackId gone = add(engine, TrackKind::Audio, "Gone");
  const auto old_source = add_pool_source(engine.session_mut(), "old", "old.wav", ramp(1.0F), false);
  {
    auto& track = engine.session_mut().tracks.mut(*engine.session().track_index(vox));
    track.clipsets[track.active_clipset].clips.push_back(
        davud_model::clip::Clip::audio(engine.session_mut().new_clip_id(), "old", old_source, 0, 0, 3 * kRate));
  }
  write_take(dir_ / "Vox_02.wav", take_audio(1.0));
  write_take(dir_ / "Gone_02.wav", take_audio(1.0));
  engine.session_mut().tracks.erase(*engine.session().track_index(gone));
  // Taken after all the setup, whose direct edits leave no undo step, so a single undo must bring
  // the session back to exactly this state.
  const auto before = engine.snapshot();

  const auto clips = record::add_recording_in(
      engine, kRate, {{gtr, dir_ / "Gtr_02.wav"}, {vox, dir_ / "Vox_02.wav"}, {gone, dir_ / "Gone_02.wav"}},
      std::nullopt, std::nullopt);
  ASSERT_EQ(clips.size(), 1U);
  ASSERT_EQ(engine.messages().size(), 1U) << "the deleted take only";
  EXPECT_TRUE(engine.messages().front().starts_with((dir_ / "Gtr_02.wav").string())) << engine.messages().front();
  // The old clip ran from 0 to 3 s and the take covers 1 s to 2 s. What is left on the right
  // starts 2 s into its source, so its audio stays where it was on the timeline.
  EXPECT_EQ(placed(vox), (std::vector<Placed>{{0, kRate, 0, 0}, {kRate, kRate, 0, 0}, {2 * kRate, kRate, 2 * kRate, 0}}));
  const auto* source = engine.session().source(engine.session().sources.back().id);
  EXPECT_EQ(source->name, "Vox_02");
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Record"});
  ASSERT_TRUE(engine.undo());
  EXPECT_EQ(engine.session(), *before);
}

// Takes recorded over each other: with "Keep covered clips" every take stays
// a clip of the track; without it each cuts away what it covers.
TEST_F(PlaceTakes, TakesRecordedOverEachOtherStayWholeOnlyWhenTheProjectKeepsCoveredClips) {
  struct Case {
    bool keep;
    std::vector<Placed> clips;
  };
  // When cutting, the second take leaves the first with 0 to 0.5 s and 2.5 to 3 s. The third then
  // splits the second into 0.5 to 1 s and 2 to 2.5 s; that last piece starts 1.5 s into its file,
  // because its take began at 0.5 s.
  const Case cases[] = {
      {true, {{0, 3 * kRate, 0, 0}, {kRate / 2, 2 * kRate, 0, 0}, {kRate, kRate, 0, 0}}},
      {false, {{0, kRate / 2, 0, 0}, {kRate / 2, kRate / 2, 0, 0}, {kRate, kRate, 0, 0}, {2 * kRate, kRate / 2, kRate * 3 / 2, 0},
               {kRate * 5 / 2, kRate / 2, kRate * 5 / 2, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keep ? "covered clips kept" : "covered clips cut");
    engine = Engine(davud_model::session::Session::create("Song", kRate));
    engine.session_mut().edit.layered_editing = c.keep;
    const TrackId vox = add(engine, TrackKind::Audio, "Vox");
    // Three takes, each inside the one before: 3 s from 0, 2 s from 0.5 s, 1 s from 1 s.
    const std::pair<double, std::int64_t> takes[] = {{3.0, 0}, {2.0, kRate / 2}, {1.0, kRate}};
    int n = 0;
    for (const auto& [seconds, start] : takes) {
      const fs::path take = dir_ / fmt::format("Vox_0{}.wav", ++n);
      write_take(take, take_audio(seconds));
      // The result holds only the clip made for the new take, so its size is one even when older
      // clips have just been split.
      ASSERT_EQ(record::add_recording_in(engine, start, {{vox, take}}, std::nullopt, std::nullopt).size(), 1U);
    }
    EXPECT_EQ(placed(vox), c.clips);
    // Cutting changes clips only: the source of each take stays whole in both modes.
    EXPECT_EQ(engine.session().sources.size(), 3U);
  }
}

TEST_F(PlaceTakes, TakesOfANeverSavedSessionAreSavedIntoTheProject) {
  const TrackId vox = add(engine, TrackKind::Audio, "Vox");
  const fs::path temporary = dir_ / "tmp" / "Audio Files" / "Vox_01.wav";
  const auto audio = take_audio(0.5);
  write_take(temporary, audio);
  ASSERT_EQ(record::add_recording_in(engine, 0, {{vox, temporary}}, std::nullopt, std::nullopt).size(), 1U);
  EXPECT_TRUE(engine.session().sources.back().unsaved) << "its file may be cleaned away";

  const fs::path project = dir_ / "project" / "Song.kelx";
  const auto saved = davud_engine::io::session::save_session(engine, project);
  ASSERT_TRUE(saved) << saved.error().display();
  // With the temporary folder gone before reopening, the audio can come only from what saving
  // wrote into the project.
  fs::remove_all(dir_ / "tmp");
  EXPECT_TRUE(fs::exists(dir_ / "project" / "Audio Files" / "Vox_01.wav"));

  // A second engine shares no loaded audio with the first, so the samples compared below must have
  // been read from disk.
  Engine reopened;
  const auto opened = davud_engine::io::session::open_session(reopened, project);
  ASSERT_TRUE(opened) << opened.error().display();
  const auto& source = reopened.session().sources.back();
  EXPECT_EQ(source.path, "Audio Files/Vox_01.wav");
  const auto loaded = reopened.session().pool.get(source.id);
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->channel_count(), 2U);
  EXPECT_EQ(loaded->copy().channels[1], audio.channels[1]);
}

}  // namespace record_takes_test
