// The session's timecode and film-feet origins, set so the insertion point
// reads a given value, and the sync offsets kept in samples.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/setup/setup.h"
#include "davud/engine/cmd/util.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/time/timecode.h"

namespace davud_engine::cmd::setup_more {

namespace {

namespace tc = davud_time::timecode;

constexpr std::string_view kTimecodeId = "setup.current_timecode";
constexpr std::string_view kFeetId = "setup.current_feet_frames";
constexpr std::string_view kFeetFramesKey = "feet_frames.start";
// About 1.1 trillion samples either way, some 265 days at 48 kHz. It bounds the stored timecode
// origin.
constexpr std::int64_t kOriginLimit = std::int64_t{1} << 40;
constexpr std::int64_t kMaxFeet = 10'000'000;
constexpr std::int64_t kMaxFrameInFoot = tc::kFramesPerFoot - 1;
constexpr double kMaxOffsetFrames = 10'000.0;

// The start of the edit selection, never before the timeline's start.
std::int64_t insertion_point(const davud_model::session::Session& session) {
  return std::max<std::int64_t>(session.edit.selection.start, 0);
}

// An optional sign and one or more decimal digits, nothing else, in the signed 64-bit range.
std::optional<std::int64_t> whole_number(std::string_view text) {
  // The sign is taken off by hand because from_chars accepts no plus, and no minus for an unsigned
  // type. Reading into an unsigned magnitude also leaves room for the most negative 64-bit value.
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  // Digits alone can still exceed the unsigned 64-bit range, which from_chars reports as an error.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!negative && magnitude > kMax) return std::nullopt;
  if (negative && magnitude > kMax + 1) return std::nullopt;
  // The negative side reaches one further than the positive one, and that last value has no
  // positive counterpart to negate, so it is returned directly.
  if (negative) return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
  return static_cast<std::int64_t>(magnitude);
}

// Stays fractional: 48000 Hz at 30000/1001 frames per second gives 1601.6 samples.
double samples_per_frame(const davud_model::session::Session& session) {
  return static_cast<double>(session.sample_rate.hz) * tc::denominator(session.frame_rate) /
         tc::numerator(session.frame_rate);
}

// The parameter as a finite 64-bit float, or none.
std::optional<double> finite_number(const Params& params, std::string_view key) {
  if (!params.is_object()) return std::nullopt;
  const auto found = params.find(key);
  if (found == params.end() || !found->is_number()) return std::nullopt;
  const double value = found->get<double>();
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

// The origin is the requested time in samples minus the insertion point. At 30 fps and 48 kHz,
// 01:00:00:00 is sample 172,800,000; with the insertion point at 48,000 the origin becomes
// 172,752,000. It is negative when the insertion point lies further along than the requested time.
CommandResult current_timecode(Engine& engine, const Params& params) {
  const auto text = str_param(params, "timecode");
  if (!text) return std::unexpected(bad(kTimecodeId, "`timecode` required (HH:MM:SS:FF)"));
  const auto timecode = tc::Timecode::parse(*text);
  if (!timecode) return std::unexpected(bad(kTimecodeId, timecode.error().message()));

  auto& session = engine.session_mut();
  const std::int64_t at = insertion_point(session);
  const std::int64_t t = timecode->to_samples(session.frame_rate, session.sample_rate.hz);
  std::int64_t start = 0;
  // The insertion point is never negative, so the subtraction can only overflow downwards. The
  // minimum stands in for the result and the clamp then lifts it to the lower limit.
  if (__builtin_sub_overflow(t, at, &start)) start = std::numeric_limits<std::int64_t>::min();
  start = std::clamp(start, -kOriginLimit, kOriginLimit);
  session.timecode_start = start;

  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["at"] = at;
  out["timecode_start"] = start;
  return out;
}

CommandResult current_feet_frames(Engine& engine, const Params& params) {
  const auto text = str_param(params, "feet_frames");
  if (!text) return std::unexpected(bad(kFeetId, "`feet_frames` required (F+FF)"));
  const std::string_view whole(*text);
  const auto plus = whole.find('+');
  // The first plus separates the parts, so "+12+08" has empty feet and is refused. Both parts are
  // trimmed, so "12 + 08" is accepted.
  if (plus == std::string_view::npos) return std::unexpected(bad(kFeetId, "use F+FF, e.g. 12+08"));
  const auto feet = whole_number(more_util::trim_text(whole.substr(0, plus)));
  if (!feet) return std::unexpected(bad(kFeetId, "bad feet"));
  const auto frames = whole_number(more_util::trim_text(whole.substr(plus + 1)));
  if (!frames) return std::unexpected(bad(kFeetId, "bad frames"));
  // Checked before the multiplication below, which therefore cannot overflow. Nothing in the
  // session has been touched at this point.
  if (*feet < 0 || *feet > kMaxFeet || *frames < 0 || *frames > kMaxFrameInFoot) {
    return std::unexpected(bad(kFeetId, "feet must be 0.. and frames 0..15"));
  }

  auto& session = engine.session_mut();
  const std::int64_t now = tc::frames_at(session.frame_rate, insertion_point(session), session.sample_rate.hz);
  // For "12+08" the target is 12 * 16 + 8 = 200 frames; if the insertion point is at frame 48, the
  // stored start is 152. A negative start is valid.
  const std::int64_t start = *feet * tc::kFramesPerFoot + *frames - now;
  session.edit.values[std::string(kFeetFramesKey)] = static_cast<double>(start);

  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["feet_frames_start"] = start;
  return out;
}

// Writes the offset under the given key and replies with what is stored. With neither `frames` nor
// `samples` as a finite number nothing is written, so the command also serves as a query. When
// both are given, `frames` wins.
CommandResult offset_setting(Engine& engine, const Params& params, std::string_view key) {
  auto& session = engine.session_mut();
  const double spf = samples_per_frame(session);
  const double hour = static_cast<double>(session.sample_rate.hz) * 3600.0;
  std::optional<double> value;
  if (const auto frames = finite_number(params, "frames")) {
    value = std::clamp(*frames, -kMaxOffsetFrames, kMaxOffsetFrames) * spf;
  } else if (const auto samples = finite_number(params, "samples")) {
    value = std::clamp(*samples, -hour, hour);
  }
  // Whole samples are stored, so the reply can differ a little from the request: one frame of
  // 1601.6 samples is kept as 1602 and reads back as about 1.00025 frames.
  if (value) session.edit.values[std::string(key)] = std::round(*value);

  const double stored = session.edit.value(key, 0.0);
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  // The lower bound avoids a division by zero if the session's sample rate is zero.
  out["frames"] = stored / std::max(spf, 0.000000001);
  out["samples"] = stored;
  return out;
}

CommandResult external_timecode_offset(Engine& engine, const Params& params) {
  return offset_setting(engine, params, "sync.external_offset");
}

CommandResult video_sync_offset(Engine& engine, const Params& params) {
  return offset_setting(engine, params, "video.sync_offset");
}

}  // namespace davud_engine::cmd::setup_more
