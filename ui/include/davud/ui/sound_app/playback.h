#pragma once
// The transport of the running program: the requests that transport commands
// queue in the engine are carried out here once per frame against the audio
// side, the engine's transport status follows the audio side (or, with audio
// off, a silent transport driven by the frame clock), and recordings are
// armed, finished and placed as clips.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "davud/engine/engine.h"
#include "davud/engine/io/record.h"
#include "davud/time/units.h"
#include "davud/ui/sound_app/stage.h"

namespace davud_ui {
class Window;
}  // namespace davud_ui

namespace davud_ui::app::playback {

// A position of 2^40 samples stands for "no end".
inline constexpr std::int64_t kOpenEnd = std::int64_t{1} << 40;

// Playback without an audio side: advanced by the frame clock.
struct SilentTransport {
  std::optional<std::int64_t> end;
  std::int64_t position = 0;
  std::optional<davud_time::Range> loop_range;

  friend bool operator==(const SilentTransport&, const SilentTransport&) = default;
};

struct RecordWindow {
  bool active = false;
  davud_time::Range range;
};

// What the transport and recording passes keep between frames.
struct Live {
  std::optional<SilentTransport> silent_transport;
  // The loop that playback goes round, as it was started; none when it does not loop.
  std::optional<davud_time::Range> loop;
  std::int64_t record_start = 0;
  RecordWindow record_window;
  std::optional<davud_time::Range> punch;
  std::uint64_t lost_ms_reported = 0;
  std::uint64_t overruns_reported = 0;
  // The input failed: it is not opened again by itself until the audio side is rebuilt.
  bool input_failed = false;
  // The frame clock: input time of the last pass and seconds summed since the first.
  std::optional<double> last_logic_at;
  double clock_seconds = 0.0;
};

// (total samples, samples of one beat, beats per bar) of the count-in before a
// recording that starts at `at`.
std::tuple<std::uint64_t, std::uint64_t, std::uint32_t> count_in_of(const davud_engine::Session& session,
                                                                     std::int64_t at);

// The transport part of a frame: audio trouble, the queued requests, the
// position kept in step, and the input opened for armed tracks.
void frame(Stage& stage, Window& window);
// The same with the frame's time step given (seconds, clamped to 0 .. 0.25).
void frame_step(Stage& stage, double dt);

// Carries out the requests queued so far, so that what a command asks of the
// transport holds for the next command already (a status right after a locate).
void carry_out_requests(Stage& stage);

// Carries out one request.
void handle(Stage& stage, const davud_engine::TransportRequest& request);

// Starts playback at `start`, up to `end` or looping in `loop`.
void start_play(Stage& stage, std::int64_t start, std::optional<std::int64_t> end,
                std::optional<davud_time::Range> loop);
// Stops playback; a running recording is finished and its takes placed as clips.
void stop_play(Stage& stage);

// The take files of a recording about to start, or why it cannot start.
std::expected<std::vector<davud_engine::io::record::Take>, std::string> arm_recorder(Stage& stage);
// Keeps the plan of the recording that starts, for placing its takes and, in
// the autosave it queues, for recovering them after a crash.
void plan_recording(Stage& stage, std::vector<davud_engine::io::record::Take> takes, std::optional<std::int64_t> pass,
                    std::int64_t lead = 0);

// The folder takes of a project without a file go to.
std::filesystem::path take_folder(const Stage& stage);

}  // namespace davud_ui::app::playback
