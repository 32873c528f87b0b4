/*
 * Runs the mix export as a job that advances a slice at a time on the calling thread. The running
 * export lives in host.jobs.exporting: start fills it, step renders until its deadline, show draws
 * the modal dialog, and close empties it. A normal export runs as fast as the slices allow, while
 * a real-time one starts playback and renders no further than the playhead. A finish, an error and
 * a cancel go through the same close, which also puts back what real time changed.
 */
#include "davud/ui/jobs/bounce.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include <imgui.h>

#include "davud/engine/cmd/file/export_mix.h"
#include "davud/model/session.h"
#include "davud/ui/app_core.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/jobs/host.h"
#include "davud/ui/jobs/long_jobs.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/share/link_command.h"

namespace davud_ui::bounce {

namespace {

constexpr float kMinWidth = 380.0F;
constexpr float kTitleSize = 14.0F;

// Ends the real-time mode of an export that is over: playback stops and the
// selection the export started with comes back, without an undo step.
void end_real_time(AppCore& core, const jobs::Host& host, std::optional<RealTime> real_time) {
  if (!real_time) return;
  if (core.engine.transport().playing) host.stop_play();
  core.engine.session_mut().edit.selection = real_time->saved_selection;
}

void close(AppCore& core, const jobs::Host& host) {
  // The real-time state is moved out first because the reset below destroys the export that holds
  // it, and end_real_time still needs the saved selection.
  std::optional<RealTime> real_time = std::move(host.jobs.exporting->real_time);
  // Dropping an unfinished job removes its part file.
  host.jobs.exporting.reset();
  end_real_time(core, host, std::move(real_time));
}

}  // namespace

// The deadline counts from the moment of the call, so it must be taken afresh for every step. The
// MIDI to audio conversion uses it too.
std::chrono::steady_clock::time_point slice() { return std::chrono::steady_clock::now() + kSlice; }

// Minutes are not split into hours, and the rounding comes before the split: 59.6 s becomes 60 and
// prints "1:00", never "0:60". Zero, negative and NaN input give "0:00".
std::string clock(double seconds) {
  std::int64_t whole = 0;
  // This constant is 2^63, the first double past the int64 range. Clamping here keeps llround away
  // from values it cannot represent.
  if (seconds >= 9.2233720368547758e18) {
    whole = std::numeric_limits<std::int64_t>::max();
  } else if (seconds > 0.0) {
    whole = static_cast<std::int64_t>(std::llround(seconds));
  }
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(whole / 60), static_cast<long long>(whole % 60));
  return text;
}

float written(const davud_engine::io::Bounce& job) {
  if (job.measuring()) return 0.0F;
  // A length of 0 or 1 divides by 1, so an empty range cannot divide by zero. With 12000 of 48000
  // done the result is 0.25.
  const double whole = job.length() >= 2 ? static_cast<double>(job.length()) : 1.0;
  return static_cast<float>(std::min(static_cast<double>(job.done()) / whole, 1.0));
}

Reading read(const davud_engine::io::Bounce& job, std::uint32_t rate, bool real_time) {
  Reading reading;
  reading.overall = davud_engine::io::Bounce::progress(job);
  reading.written = written(job);
  const double length = job.length() >= 2 ? static_cast<double>(job.length()) : 1.0;
  // A rate of 0 counts as 1 to keep the division defined; 480000 frames at 48000 Hz give 10 s.
  reading.seconds = length / static_cast<double>(std::max<std::uint32_t>(rate, 1));
  reading.measuring = job.measuring();
  reading.settling = job.settling();
  reading.real_time = real_time;
  return reading;
}

// The order of the tests is the priority: settling hides measuring, and both hide the real-time
// clock. In real time, half of a 120 s mix written reads "1:00 / 2:00"; otherwise the overall
// progress shows as a percentage.
std::string status_text(const Reading& reading) {
  if (reading.settling) return std::string(i18n::tr("Getting the instruments ready"));
  if (reading.measuring) return std::string(i18n::tr("Measuring the level"));
  if (reading.real_time) {
    return std::string(i18n::tr("Real time")) + " \xC2\xB7 " +
           clock(static_cast<double>(reading.written) * reading.seconds) + " / " + clock(reading.seconds);
  }
  char text[16];
  std::snprintf(text, sizeof text, "%.0f%%", static_cast<double>(reading.overall) * 100.0);
  return text;
}

std::string done_message(const std::filesystem::path& target, const davud_engine::io::Bounced& done) {
  char numbers[96];
  std::snprintf(numbers, sizeof numbers, " (peak %.1f dBFS, %.1f LUFS)", static_cast<double>(done.peak_db),
                static_cast<double>(done.lufs));
  std::string message = "Exported " + target.filename().string() + numbers;
  for (const auto& note : done.notes) message += " " + note;
  return message;
}

void start(AppCore& core, const jobs::Host& host, const nlohmann::ordered_json& params) {
  if (host.jobs.exporting || host.jobs.converting) {
    core.status = "An export is already running";
    return;
  }
  // The export renders the plug-ins with the states they have now.
  host.capture_plugin_states();
  auto job = davud_engine::cmd::file::bounce_job(core.engine, params);
  if (!job) {
    core.status = job.error().display();
    return;
  }
  Export running{std::move(*job), std::nullopt};
  // The contains test has to come first, since operator[] on a const JSON object requires the key
  // to exist. A value other than the boolean true leaves the export in normal mode.
  if (params.is_object() && params.contains("real_time") && params["real_time"] == true) {
    running.real_time = RealTime{core.engine.session().edit.selection, false};
  }
  host.jobs.exporting.emplace(std::move(running));
  // Playback stops once the job is in place, so a refused or failed start leaves it running.
  if (core.engine.transport().playing) host.stop_play();
}

void step(AppCore& core, const jobs::Host& host) {
  if (!host.jobs.exporting) return;
  Export& running = *host.jobs.exporting;
  auto& job = running.job;
  // With the cap at its maximum, the time slice alone limits the step. This also holds for the
  // measuring and settling phases of a real-time export, and for one whose playback has stopped,
  // which then finishes without waiting for the playhead.
  std::uint64_t cap = std::numeric_limits<std::uint64_t>::max();
  if (running.real_time && !job.measuring() && !job.settling()) {
    if (!running.real_time->started) {
      const std::int64_t from = job.range_start();
      const std::int64_t to = from + static_cast<std::int64_t>(job.length());
      host.start_play(from, to);
      running.real_time->started = true;
      // Playback has just been asked for, so nothing may be written ahead of it in this call.
      cap = 0;
    } else if (core.engine.transport().playing) {
      // The cap is the distance played since the range start: position 96000 in a range from 48000
      // allows 48000. The max with 0 stops a playhead before the range from wrapping round to a
      // huge unsigned number.
      cap = static_cast<std::uint64_t>(std::max<std::int64_t>(core.engine.transport().position - job.range_start(), 0));
    }
  }
  auto outcome = davud_engine::io::Bounce::step_up_to(job, cap, slice());
  // Three outcomes are possible: an error, a finished result, or success with nothing inside,
  // which means more slices are needed.
  if (outcome && !*outcome) {
    core.repaint_wanted = true;
    return;
  }
  // A copy, because close destroys the job that owns the path.
  const std::filesystem::path target = job.path();
  if (outcome) {
    core.status = done_message(target, **outcome);
    share::after_export(core, host.sharing, target);
  } else {
    core.status = outcome.error().display();
  }
  close(core, host);
}

void cancel(AppCore& core, const jobs::Host& host) {
  if (!host.jobs.exporting) return;
  close(core, host);
  core.status = "Export cancelled";
}

void show(AppCore& core, const jobs::Host& host) {
  if (!host.jobs.exporting) return;
  bool cancelled = ImGui::IsKeyPressed(ImGuiKey_Escape, false);
  const Export& running = *host.jobs.exporting;
  const Reading reading = read(running.job, core.engine.session().sample_rate.hz, running.real_time.has_value());

  // jobs::dialog_name returns this same text while an export exists, so the two have to change
  // together.
  constexpr const char* kId = "bounce_progress";
  if (!ImGui::IsPopupOpen(kId)) ImGui::OpenPopup(kId);
  ImGui::SetNextWindowSizeConstraints(ImVec2(kMinWidth, 0.0F), ImVec2(1.0e6F, 1.0e6F));
  if (ImGui::BeginPopupModal(kId, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar)) {
    const theme::FontId bold = theme::bold(kTitleSize);
    ImGui::PushFont(bold.font, bold.size);
    ImGui::TextUnformatted(std::string(i18n::tr("Exporting the mix")).c_str());
    ImGui::PopFont();
    ImGui::PushStyleColor(ImGuiCol_Text, theme::Tokens::current()[theme::Token::text_dim]);
    ImGui::TextUnformatted(running.job.path().filename().string().c_str());
    ImGui::PopStyleColor();
    ImGui::ProgressBar(std::clamp(reading.overall, 0.0F, 1.0F), ImVec2(-1.0F, 0.0F), "");
    ImGui::TextUnformatted(status_text(reading).c_str());
    ImGui::SameLine();
    if (ImGui::Button(std::string(i18n::tr("Cancel")).c_str())) cancelled = true;
    ImGui::EndPopup();
  }
  // Cancelling waits until the popup has ended, because it destroys the export that `running`
  // refers to.
  if (cancelled) cancel(core, host);
}

bool refuses_session_switch(AppCore& core, const jobs::LongJobs& jobs) {
  if (jobs.exporting) {
    core.status = "Finish or cancel the export first";
    return true;
  }
  if (jobs.converting) {
    core.status = "Finish or cancel the conversion first";
    return true;
  }
  return false;
}

}  // namespace davud_ui::bounce
