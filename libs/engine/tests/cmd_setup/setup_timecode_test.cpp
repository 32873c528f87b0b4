// The timecode and film-feet origins set from the insertion point, and the
// two sync offsets entered in frames or samples.

#include <string>
#include <vector>

#include "davud/time/timecode.h"
#include "setup_fixture.h"

namespace setup_timecode_test {

using namespace setup_fixture;
using davud_time::timecode::FrameRate;

constexpr std::string_view kTimecode = "setup.current_timecode";
constexpr std::string_view kFeet = "setup.current_feet_frames";

class SetupTimecode : public SetupTest {
 protected:
  // The commands use the start of the selection. Its end is 10 samples further on and does not
  // enter any expected value.
  void set_insertion(std::int64_t start) { engine.session_mut().edit.selection = {start, start + 10}; }
  void set_rate(FrameRate rate) { engine.session_mut().frame_rate = rate; }
};

// The origin is the timecode in samples minus the insertion point. One hour is 172,800,000
// samples, so with the insertion point at 48,000 the origin becomes 172,752,000.
TEST_F(SetupTimecode, TimecodeOriginMakesTheInsertionPointReadTheTimecode) {
  struct Case {
    std::int64_t selection_start;
    std::string timecode;
    // Insertion point the command worked with, after a negative start was raised to 0.
    std::int64_t at;
    std::int64_t origin;
  };
  constexpr std::int64_t kHour = 3'600LL * 48'000;
  // About 1.1 million million samples. 9,999,999 hours would be over a thousand times more, so the
  // origin stops at the limit in either direction.
  constexpr std::int64_t kLimit = std::int64_t{1} << 40;
  const std::vector<Case> cases = {
      {48'000, "01:00:00:00", 48'000, kHour - 48'000},
      {-500, "01:00:00:00", 0, kHour},                   // before the start counts as the start
      {0, "00:00:00:15", 0, 24'000},                     // half a second at 30 frames
      {96'000, "00:00:00:00", 96'000, -96'000},          // the origin may be negative
      {0, "9999999:00:00:00", 0, kLimit},                // kept within 2^40 samples
      {0, "-9999999:00:00:00", 0, -kLimit},
  };
  for (const Case& c : cases) {
    set_insertion(c.selection_start);
    EXPECT_EQ(run(kTimecode, Json{{"timecode", c.timecode}}), (Json{{"at", c.at}, {"timecode_start", c.origin}}))
        << c.timecode;
    EXPECT_EQ(engine.session().timecode_start, c.origin) << c.timecode;
  }
  EXPECT_EQ(engine.undo_history().back(), "Current Timecode Position...");
  // Each successful run adds one undo step of its own, unlike the other origin and the sync
  // offsets in this file.
  EXPECT_EQ(undo_steps(), cases.size());
}

// Counting 30 numbers a second gives 1,802 for this timecode, and the two skipped numbers bring it
// to 1,800. At 1,601.6 samples a frame that is 2,882,880 samples.
TEST_F(SetupTimecode, DropFrameTimecodeCountsDroppedNumbers) {
  set_rate(FrameRate::Fps29_97Drop);
  // 00:01:00;02 is the 1,800th frame: numbers ;00 and ;01 of that minute do not exist.
  const Json reply = run(kTimecode, Json{{"timecode", "00:01:00;02"}});
  EXPECT_EQ(reply["timecode_start"], davud_time::timecode::samples_at_frame(FrameRate::Fps29_97Drop, 1'800, 48'000));
}

TEST_F(SetupTimecode, TimecodeRefusals) {
  // A value other than the default, so that a refusal which stored or reset the origin would be
  // noticed at the end.
  engine.session_mut().timecode_start = 1234;
  // A missing value, a number and params that are not an object all get this same message. Text
  // that cannot be parsed gets one that quotes it.
  const std::string required = bad(kTimecode, "`timecode` required (HH:MM:SS:FF)");
  EXPECT_EQ(fail(kTimecode, Json::object()), required);
  EXPECT_EQ(fail(kTimecode, Json{{"timecode", 3600}}), required);
  EXPECT_EQ(fail(kTimecode, Json::array()), required);
  EXPECT_EQ(fail(kTimecode, Json{{"timecode", "1:x"}}), bad(kTimecode, "cannot parse `1:x` as a timecode value"));
  EXPECT_EQ(engine.session().timecode_start, 1234);
}

TEST_F(SetupTimecode, FeetFramesOriginMakesTheInsertionPointReadFeetAndFrames) {
  // At 24 frames a second and 48,000 samples a second a frame is 2,000 samples, so 96,000 samples
  // are 48 frames.
  set_rate(FrameRate::Fps24);
  struct Case {
    std::int64_t selection_start;
    std::string text;
    std::int64_t origin;
  };
  // A foot is 16 frames, so "1+15" gives 31. The last case is the largest accepted value:
  // 10,000,000 feet and 15 frames.
  const std::vector<Case> cases = {
      {96'000, "12+08", 152},        // 12 * 16 + 8 - 48 frames elapsed
      {96'000, " 12 + 08 ", 152},    // each part is trimmed
      {0, "0+0", 0},
      {-4'000, "1+15", 31},          // before the start counts as the start
      {2'001, "0+0", -1},            // whole frames only: 2,001 samples is one frame
      {0, "10000000+15", 160'000'015},
  };
  for (const Case& c : cases) {
    set_insertion(c.selection_start);
    EXPECT_EQ(run(kFeet, Json{{"feet_frames", c.text}}), (Json{{"feet_frames_start", c.origin}})) << c.text;
    EXPECT_EQ(engine.session().feet_frames_start(), c.origin) << c.text;
  }
  EXPECT_EQ(undo_steps(), 0U);  // a studio setting, not an edit
}

TEST_F(SetupTimecode, FeetFramesRefusals) {
  // Key that feet_frames_start() reads, as the check after the loop shows.
  engine.session_mut().edit.values["feet_frames.start"] = 7;
  struct Case {
    Json text;
    std::string message;
  };
  // The messages show the order of the checks: type, plus sign, feet, frames, then range. "-1+0"
  // parses and fails only on the range, while "-+5" has no number to parse. "1+2+3" leaves "2+3"
  // as the frames part.
  const std::vector<Case> cases = {
      {nullptr, "`feet_frames` required (F+FF)"},
      {12, "`feet_frames` required (F+FF)"},
      {"12", "use F+FF, e.g. 12+08"},
      {"", "use F+FF, e.g. 12+08"},
      {"+5", "bad feet"},  // the first plus splits, so the feet part is empty
      {"+12+08", "bad feet"},
      {"-+5", "bad feet"},
      {"1x+5", "bad feet"},
      {"99999999999999999999+5", "bad feet"},
      {"12+", "bad frames"},
      {"1+2+3", "bad frames"},
      {"1+0x1", "bad frames"},
      {"12+16", "feet must be 0.. and frames 0..15"},
      {"-1+0", "feet must be 0.. and frames 0..15"},
      {"10000001+0", "feet must be 0.. and frames 0..15"},
      {"1+-1", "feet must be 0.. and frames 0..15"},
  };
  for (const Case& c : cases) {
    // A null case stands for a request without the key, not for one that holds null.
    const Json params = c.text.is_null() ? Json::object() : Json{{"feet_frames", c.text}};
    EXPECT_EQ(fail(kFeet, params), bad(kFeet, c.message)) << c.text.dump();
  }
  EXPECT_EQ(engine.session().feet_frames_start(), 7);
}

struct OffsetCase {
  FrameRate rate;
  Json params;
  // In samples whichever unit was entered, after limiting and rounding.
  double samples;  // stored and replied
};

TEST_F(SetupTimecode, SyncOffsetsInFramesOrSamples) {
  // One hour in samples, the limit for an offset in either direction.
  constexpr double kHour = 3'600.0 * 48'000;
  // Frames are limited to 10,000 either way before conversion, so 20,000 gives 16,000,000 samples.
  // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3. Frames of a wrong type are
  // skipped and samples are used instead.
  const std::vector<OffsetCase> cases = {
      {FrameRate::Fps30, Json{{"frames", 2}}, 3'200},
      {FrameRate::Fps30, Json{{"frames", 20'000}}, 10'000.0 * 1'600},
      {FrameRate::Fps30, Json{{"frames", -20'000}}, -10'000.0 * 1'600},
      {FrameRate::Fps25, Json{{"frames", 1.5}}, 2'880},
      {FrameRate::Fps29_97, Json{{"frames", 1}}, 1'602},  // 1,601.6 samples a frame, rounded
      {FrameRate::Fps30, Json{{"samples", 1e12}}, kHour},
      {FrameRate::Fps30, Json{{"samples", -1e12}}, -kHour},
      {FrameRate::Fps30, Json{{"samples", -2.5}}, -3},
      {FrameRate::Fps30, Json{{"samples", 2.5}}, 3},
      {FrameRate::Fps30, Json{{"frames", "3"}, {"samples", 100}}, 100},
      {FrameRate::Fps30, Json{{"frames", nullptr}, {"samples", -100}}, -100},
      {FrameRate::Fps30, Json{{"frames", 1}, {"samples", 100}}, 1'600},  // frames win
  };
  for (const std::string_view id : {"setup.external_timecode_offset", "setup.video_sync_offset"}) {
    const std::string key = id == "setup.video_sync_offset" ? "video.sync_offset" : "sync.external_offset";
    for (const OffsetCase& c : cases) {
      set_rate(c.rate);
      // Removes the result of the previous case, so a command that stored nothing cannot pass on
      // an old value.
      engine.session_mut().edit.values.erase(key);
      const Json reply = run(id, c.params);
      EXPECT_EQ(reply["samples"].get<double>(), c.samples) << id << " " << c.params.dump();
      EXPECT_EQ(edit().values.at(key), c.samples) << id << " " << c.params.dump();
      // Frames are replied as a floating number even when whole, since an offset may be part of a
      // frame.
      EXPECT_TRUE(reply["frames"].is_number_float());
    }
  }
  EXPECT_EQ(undo_steps(), 0U);
}

TEST_F(SetupTimecode, SyncOffsetsReportWhatIsStoredAndKeepTheirOwnKeys) {
  set_rate(FrameRate::Fps30);
  EXPECT_EQ(run("setup.video_sync_offset"), (Json{{"frames", 0.0}, {"samples", 0.0}}));
  run("setup.video_sync_offset", Json{{"samples", 4'800}});
  // The text "9" is ignored and the stored offset is reported: 4,800 samples at 1,600 a frame are
  // 3 frames.
  EXPECT_EQ(run("setup.video_sync_offset", Json{{"samples", "9"}}), (Json{{"frames", 3.0}, {"samples", 4'800.0}}));
  // Still zero after the video offset was set, so the two commands do not share a key.
  EXPECT_EQ(run("setup.external_timecode_offset"), (Json{{"frames", 0.0}, {"samples", 0.0}}));

  set_rate(FrameRate::Fps29_97);
  engine.session_mut().edit.values["video.sync_offset"] = 1'601;
  // Only samples are stored, and frames are worked out from the current rate: 1,601 / 1,601.6 is
  // about 0.99963.
  EXPECT_NEAR(run("setup.video_sync_offset")["frames"].get<double>(), 0.99963, 1e-5);
}

}  // namespace setup_timecode_test
