/*
 * Checks the sentences that tell a user which processors failed or exceeded the latency limit
 * during an export. Each row pairs one trouble report with the exact notes expected for it, and
 * the session supplies the track's name and sample rate.
 */
#include "davud/engine/io/bounce_notes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "davud/model/session.h"
#include "davud/model/track.h"

namespace bounce_notes_test_detail {

using davud_mix::SlotFailure;
using davud_mix::SlotTrouble;

TEST(BounceNotes, NameTheProcessorItsTrackAndWhenOrTheLimit) {
  auto session = davud_model::session::Session::create("s", 48'000);
  const auto voice = session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo());
  session.tracks.mut(*session.track_index(voice)).name = "Voice";
  // That is 3,000,000 samples, or 62.5 s at 48 kHz, shown as 1:02.500.
  const std::int64_t at = 48'000 * 62 + 24'000;  // 1 min 2.5 s
  struct Row {
    SlotTrouble trouble;
    std::vector<std::string> notes;
  };
  // A report may carry a failure, an excessive latency or both; with both, the failure's note
  // comes first. The limit of 1,048,576 samples is 21.8 s at 48 kHz.
  const Row rows[] = {
      {{voice, 0, "Fuzz", SlotFailure::Threw, at, 0},
       {"Fuzz on Voice stopped with an error while processing audio at 1:02.500: the export has it bypassed from there on."}},
      {{voice, 2, "Fuzz", SlotFailure::InvalidOutput, at, 0},
       {"Fuzz on Voice put out invalid audio at 1:02.500: the export has it bypassed from there on."}},
      {{voice, 0, "Look", SlotFailure::None, 0, 2'000'000'000},
       {"Look on Voice reports a latency of 2,000,000,000 samples: the export compensates at most 1,048,576 "
        "samples (21.8 s)."}},
      {{voice, -1, "Both", SlotFailure::InvalidOutput, 0, 28'800'000},
       {"Both on Voice put out invalid audio at 0:00.000: the export has it bypassed from there on.",
        "Both on Voice reports a latency of 28,800,000 samples: the export compensates at most 1,048,576 "
        "samples (21.8 s)."}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(davud_engine::io::bounce_notes(session, std::span(&row.trouble, 1)), row.notes) << row.notes.front();
  }
  // No troubles give no notes.
  EXPECT_TRUE(davud_engine::io::bounce_notes(session, {}).empty());
}

}  // namespace bounce_notes_test_detail
