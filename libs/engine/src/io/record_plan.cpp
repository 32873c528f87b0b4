#include "davud/engine/io/record_plan.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <variant>

#include <fmt/format.h>

#include "davud/anchored/kept_file.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/render_name.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/time/saturating.h"

namespace davud_engine::io::record {

namespace {

namespace fs = std::filesystem;

std::string take_name(std::string_view track, std::uint64_t number) {
  return fmt::format("{}_{:02}.wav", render::sanitize_name(track), number);
}

// Anything under that name, a dangling link included, or under the name a
// take is written under until it is complete (one being recorded, or left by
// a recording cut short for its recovery): the recorder must create a new
// file, never write through a link or over a take.
bool taken_on_disk(const fs::path& path) {
  const auto exists = [](const fs::path& candidate) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(candidate, error);
    return !error && fs::exists(status);
  };
  return exists(path) || exists(path.parent_path() / davud_anchored::kept_name(path.filename().string()));
}

bool records_audio(const davud_model::track::Track& track) {
  return track.mixer.record_arm && track.kind == davud_model::track::TrackKind::Audio && !track.inactive;
}

}  // namespace

std::vector<TakeFile> armed_takes(const Engine& engine, const std::filesystem::path& fallback) {
  const auto& session = engine.session();
  const fs::path folder = (engine.path() ? fs::path(*engine.path()).parent_path() : fallback) / "Audio Files";
  const std::uint64_t first = session.sources.size() + 1;
  std::vector<TakeFile> out;
  for (const auto& track : session.tracks) {
    if (!records_audio(track)) continue;
    const auto free = [&](const fs::path& candidate) {
      const bool chosen = std::any_of(out.begin(), out.end(), [&](const TakeFile& t) { return t.path == candidate; });
      return !chosen && !taken_on_disk(candidate);
    };
    // Past the usual thousand numbers the count goes on: every armed track
    // needs a file of its own, and the folder holds only so many names.
    fs::path path = folder / take_name(track.name, first);
    for (std::uint64_t n = first + 1; !free(path); ++n) path = folder / take_name(track.name, n);
    out.emplace_back(track.id, std::move(path));
  }
  return out;
}

std::vector<InputTake> plan_takes(const Engine& engine, const std::filesystem::path& fallback,
                                  std::size_t device_inputs) {
  const auto& session = engine.session();
  std::vector<InputTake> out;
  for (auto& [id, path, file] : armed_takes(engine, fallback)) {
    const auto* track = session.track(id);
    if (std::holds_alternative<davud_model::mixer::Route::Bus>(track->mixer.input.target)) continue;
    std::vector<std::uint64_t> inputs = track->mixer.input.input_channels(track->format.channels());
    for (std::uint64_t& input : inputs) input %= std::max<std::size_t>(device_inputs, 1);
    out.push_back(InputTake{id, std::move(inputs), std::move(path)});
  }
  return out;
}

std::vector<BusTake> plan_bus_takes(const Engine& engine, const std::filesystem::path& fallback) {
  const auto& session = engine.session();
  std::vector<BusTake> out;
  for (auto& [id, path, file] : armed_takes(engine, fallback)) {
    const auto* track = session.track(id);
    const auto* bus = std::get_if<davud_model::mixer::Route::Bus>(&track->mixer.input.target);
    if (bus == nullptr) continue;
    out.push_back(BusTake{id, bus->id, track->format.channels(), std::move(path)});
  }
  return out;
}

std::optional<LiveSpan> live_span(std::int64_t start, bool looping, std::int64_t pass,
                                  std::optional<davud_time::Range> punch, std::int64_t recorded, std::int64_t lead) {
  using davud_time::sat_add;
  using davud_time::sat_sub;
  // Laid out as if the lead had been recorded too.
  lead = looping && pass > 0 ? std::clamp<std::int64_t>(lead, 0, pass - 1) : 0;
  const std::int64_t laid = sat_add(recorded, lead);
  std::int64_t origin = start;
  if (looping && pass > 0) origin = sat_sub(sat_add(start, laid % pass), laid);
  const std::int64_t now = sat_add(origin, laid);
  std::int64_t from = std::min(start, now);
  std::int64_t to = std::max(now, start);
  // Within the first pass the take covers only what followed the lead.
  if (laid < pass) from = std::max(from, sat_add(start, lead));
  origin = sat_add(origin, lead);
  if (punch) {
    from = std::max(from, punch->start);
    to = std::min(to, punch->end);
  }
  if (from >= to) return std::nullopt;
  return LiveSpan{origin, from, to};
}

}  // namespace davud_engine::io::record
