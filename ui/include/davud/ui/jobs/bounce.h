#pragma once
// The export of the mix as the window runs it: the job is advanced a slice
// per frame on the UI thread while a modal dialog shows its progress with a
// Cancel button (Escape cancels too). A real-time export plays the range as
// it writes it and never writes ahead of what was heard; the edit selection
// it started with is put back when it ends.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/engine/io/bounce.h"
#include "davud/time/units.h"

namespace davud_ui {
struct AppCore;
}
namespace davud_ui::jobs {
struct Host;
struct LongJobs;
}  // namespace davud_ui::jobs

namespace davud_ui::bounce {

// What a real-time export keeps: the selection to put back, and whether its playback was started.
struct RealTime {
  davud_time::Range saved_selection{};
  bool started = false;
};

// The running export.
struct Export {
  davud_engine::io::Bounce job;
  std::optional<RealTime> real_time;
};

// What the dialog shows, read from a job in one frame.
struct Reading {
  float overall = 0.0F;  // the bar; a normalising export's measuring pass fills its first half
  float written = 0.0F;  // the part of the writing pass done; 0 while measuring
  double seconds = 0.0;  // the length of the range
  bool measuring = false;
  bool settling = false;
  bool real_time = false;
};

// The longest one step renders before it lets the frame go on.
inline constexpr std::chrono::nanoseconds kSlice{30'000'000};

// Starts an export with the "file.bounce_mix" parameters the export form built.
// Leaves a running job, or a status message that says why not.
void start(AppCore& core, const jobs::Host& host, const nlohmann::ordered_json& params);
// Advances a running export by one slice; nothing without one.
void step(AppCore& core, const jobs::Host& host);
// The modal progress dialog with its Cancel button; nothing without an export.
void show(AppCore& core, const jobs::Host& host);
// Ends a running export without writing it: the part file goes, the target stays as it was.
void cancel(AppCore& core, const jobs::Host& host);
// True, with a status message, while an export or a MIDI-to-audio conversion runs.
bool refuses_session_switch(AppCore& core, const jobs::LongJobs& jobs);

// The deadline of one step.
std::chrono::steady_clock::time_point slice();
// Whole seconds as minutes and two-digit seconds: 225 gives "3:45"; negative counts as 0.
std::string clock(double seconds);
// The part of the writing pass done, 0 during the measuring pass.
float written(const davud_engine::io::Bounce& job);
Reading read(const davud_engine::io::Bounce& job, std::uint32_t rate, bool real_time);
// The text beside the bar: instruments settling, the real-time clock, the percentage or the measuring pass.
std::string status_text(const Reading& reading);
// The status line of a finished export.
std::string done_message(const std::filesystem::path& target, const davud_engine::io::Bounced& done);

}  // namespace davud_ui::bounce
