/*
 * Gives command handlers shared steps on a session: numbers, flags and short texts kept in its
 * edit state, the choice of the active clipset, clip gain envelopes, clip replacement and
 * time-stretched renders. Text settings live in the same set as the flags, as "key=value" entries,
 * so set_text removes the old entry before it inserts a new one. White-space trimming is built on
 * one UTF-8 matcher that is used from both ends of a string. render_stretched only adds a source
 * to the session; using it in a clip is left to the caller.
 */
#include "davud/engine/cmd/util.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "davud/dsp/offline/stretch.h"
#include "davud/engine/edit/placement.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/import.h"
#include "davud/model/session.h"
#include "davud/model/source.h"
#include "davud/model/text.h"

namespace davud_engine::cmd::more_util {

namespace {

// Both prefixes are completed with the track id, so track 7 uses "clipset.target.7" and
// "clipset.recent.7" in the edit values.
constexpr std::string_view kTargetPrefix = "clipset.target.";
constexpr std::string_view kRecentPrefix = "clipset.recent.";

// The '=' belongs to the prefix, so a search for key "name" doesn't hit an entry of key "name2".
std::string text_prefix(std::string_view key) {
  std::string prefix(key);
  prefix += '=';
  return prefix;
}

// Unicode white space as UTF-8: ASCII spaces and controls 9-13, U+0085, U+00A0,
// U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
std::size_t space_at(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  if (c == ' ' || (c >= 9 && c <= 13)) return 1;
  if (c == 0xC2 && i + 1 < s.size() && (byte(i + 1) == 0x85 || byte(i + 1) == 0xA0)) return 2;
  // Both following bytes must exist before they are read, so a sequence cut off at the end of the
  // string counts as no space.
  if (i + 2 < s.size()) {
    const unsigned char c1 = byte(i + 1);
    const unsigned char c2 = byte(i + 2);
    if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;
    if (c == 0xE2 && c1 == 0x80 && ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF)) return 3;
    if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;
    if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;
  }
  return 0;
}

// The length of a white-space character ending just before `end`, or 0.
std::size_t space_before(std::string_view s, std::size_t end) {
  for (std::size_t width = 1; width <= 3 && width <= end; ++width) {
    // The match must fill the tried width exactly. For the bytes C2 A0, width 1 sees only A0 and
    // fails, then width 2 matches the whole character.
    if (space_at(s, end - width) == width) return width;
  }
  return 0;
}

// Returns a view into the caller's bytes, which must outlive it. Text of nothing but white space
// gives an empty view.
std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const std::size_t width = space_at(s, begin);
    if (width == 0) break;
    begin += width;
  }
  std::size_t end = s.size();
  while (end > begin) {
    const std::size_t width = space_before(s, end);
    if (width == 0) break;
    end -= width;
  }
  return s.substr(begin, end - begin);
}

// The first `count` UTF-8 characters of s (continuation bytes follow their lead).
std::string_view first_chars(std::string_view s, std::size_t count) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Continuation bytes have the form 10xxxxxx and don't count as characters.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    // The cut falls on the lead byte of the first surplus character, so no character is split.
    // With count 1, a two-byte letter followed by "a" returns the two bytes.
    if (chars == count) return s.substr(0, i);
    ++chars;
  }
  return s;
}

// Returns null for an unknown id. Callers that only read use session.track instead and come here
// once they know they will write.
davud_model::track::Track* track_mut(davud_model::session::Session& session, davud_model::TrackId id) {
  const auto index = session.track_index(id);
  if (!index) return nullptr;
  return &session.tracks.mut(*index);
}

}  // namespace

// Returns true only if a value was stored; on false the edit state is unchanged.
bool store_value(davud_model::session::EditState& edit, const nlohmann::ordered_json& params, std::string_view key,
                 std::string_view name, double min, double max) {
  if (!params.is_object()) return false;
  const auto found = params.find(key);
  if (found == params.end() || !found->is_number()) return false;
  const double value = found->get<double>();
  // std::clamp would let NaN through, so non-finite numbers are refused before it.
  if (!std::isfinite(value)) return false;
  edit.values[std::string(name)] = std::clamp(value, min, max);
  return true;
}

nlohmann::ordered_json toggle_flag(Engine& engine, const nlohmann::ordered_json& params, std::string_view name) {
  auto& edit = engine.session_mut().edit;
  // Without a boolean "value" the flag is inverted; with one it is set to exactly that, so
  // repeating the request changes nothing more.
  bool on = !edit.flag(name);
  if (params.is_object()) {
    const auto found = params.find("value");
    if (found != params.end() && found->is_boolean()) on = found->get<bool>();
  }
  edit.set_flag(name, on);
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["flag"] = name;
  out["value"] = on;
  return out;
}

nlohmann::ordered_json exclusive_flag(Engine& engine, std::string_view name, const std::vector<std::string_view>& group) {
  auto& edit = engine.session_mut().edit;
  // The group is cleared before the chosen flag is set, because the group may contain that flag.
  // The reverse order would switch it off again.
  for (const std::string_view member : group) edit.set_flag(member, false);
  edit.set_flag(name, true);
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["flag"] = name;
  out["value"] = true;
  return out;
}

// The answer lists the names in the order given, including repeated ones.
nlohmann::ordered_json set_flags(Engine& engine, const std::vector<std::string_view>& names, bool on) {
  auto& edit = engine.session_mut().edit;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const std::string_view name : names) {
    edit.set_flag(name, on);
    list.push_back(name);
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["flags"] = std::move(list);
  out["value"] = on;
  return out;
}

std::optional<std::string> text(const davud_model::session::EditState& edit, std::string_view key) {
  const std::string prefix = text_prefix(key);
  for (const std::string& entry : edit.flags) {
    // Only the prefix is cut off, so the stored text may itself contain '='.
    if (entry.starts_with(prefix)) return entry.substr(prefix.size());
  }
  return std::nullopt;
}

void set_text(davud_model::session::EditState& edit, std::string_view key, std::optional<std::string_view> value) {
  const std::string prefix = text_prefix(key);
  // Every entry of this key goes first, which leaves at most one afterwards. Without this the old
  // text would stay in the set beside the new one.
  std::erase_if(edit.flags, [&](const std::string& entry) { return entry.starts_with(prefix); });
  if (!value) return;
  const std::string_view trimmed = trim(*value);
  // Blank text acts like no value: the setting is removed, and text() then returns nullopt instead
  // of an empty string.
  if (trimmed.empty()) return;
  // The limit counts UTF-8 characters, not bytes.
  edit.flags.insert(prefix + std::string(first_chars(trimmed, kTextSettingLength)));
}

std::string_view trim_text(std::string_view text) { return trim(text); }

// Leading white space is kept.
std::string_view trim_text_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const std::size_t width = space_before(text, end);
    if (width == 0) break;
    end -= width;
  }
  return text.substr(0, end);
}

nlohmann::ordered_json values_with_prefix(const davud_model::session::EditState& edit, std::string_view prefix) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [name, value] : edit.values) {
    if (!name.starts_with(prefix)) continue;
    // JSON has no NaN or infinity, so those values are reported as null. The keys in the answer
    // lack the prefix.
    out[name.substr(prefix.size())] = std::isfinite(value) ? nlohmann::ordered_json(value) : nlohmann::ordered_json(nullptr);
  }
  return out;
}

// track_key("a", 7, "b") gives "a.7.b".
std::string track_key(std::string_view first, std::uint64_t id, std::string_view last) {
  std::string out(first);
  out += '.';
  out += std::to_string(id);
  out += '.';
  out += last;
  return out;
}

// The stored index is a plain double that may be stale or out of range, so it is checked against
// the track's present clipsets and nullopt is returned if it doesn't fit.
std::optional<std::size_t> target_clipset(const davud_model::session::Session& session, davud_model::TrackId track) {
  const auto found = session.edit.values.find(std::string(kTargetPrefix) + std::to_string(track.value));
  if (found == session.edit.values.end()) return std::nullopt;
  const double stored = found->second;
  if (!std::isfinite(stored) || stored < 0.0) return std::nullopt;
  const double whole = std::trunc(stored);
  // The compared constant is 2^64. Converting a double of that size or more to a 64-bit integer is
  // undefined, so it becomes the maximum, which the range check below turns away.
  const std::uint64_t index = whole >= 18446744073709551616.0 ? std::numeric_limits<std::uint64_t>::max()
                                                               : static_cast<std::uint64_t>(whole);
  const auto* owner = session.track(track);
  if (owner == nullptr || index >= owner->clipsets.size()) return std::nullopt;
  return static_cast<std::size_t>(index);
}

bool activate_clipset(davud_model::session::Session& session, davud_model::TrackId track, std::size_t index) {
  const auto* current = session.track(track);
  // Selecting the clipset that is already active also returns false, so the remembered recent one
  // isn't overwritten with itself.
  if (current == nullptr || index >= current->clipsets.size() || index == current->active_clipset) return false;
  // The old index is read before the switch, since it is what the recent entry must hold.
  const double before = static_cast<double>(current->active_clipset);
  session.edit.values[std::string(kRecentPrefix) + std::to_string(track.value)] = before;
  track_mut(session, track)->active_clipset = index;
  return true;
}

// Normalises the points into one of two forms: an envelope of at least two differing levels with
// gain_db at 0, or an empty envelope with one constant gain_db. clip_db adds both parts, so
// keeping a level in only one of them avoids counting it twice.
void set_clip_env(davud_model::clip::Clip& clip, std::vector<davud_model::clip::GainPoint> points) {
  clip.gain_db = 0.0F;
  // Positions from 0 to the clip length are kept, both ends included.
  std::erase_if(points, [&](const davud_model::clip::GainPoint& point) {
    return point.first < 0 || point.first > clip.length || !std::isfinite(point.second);
  });
  // The sort is stable, so among points at the same position the one given first stays in front
  // and survives the unique step.
  std::stable_sort(points.begin(), points.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  points.erase(std::unique(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
               points.end());
  // Clamping comes before the flatness test: two different levels above the maximum become equal
  // and then count as flat.
  for (auto& point : points) point.second = std::clamp(point.second, kEnvelopeMinDb, kEnvelopeMaxDb);
  // For an empty list all_of is true without calling front().
  const bool flat = std::all_of(points.begin(), points.end(),
                                [&](const auto& point) { return point.second == points.front().second; });
  if (points.size() >= 2 && !flat) {
    clip.gain_env = std::move(points);
    return;
  }
  clip.gain_db = points.empty() ? 0.0F : points.front().second;
  clip.gain_env.clear();
}

float clip_db(const davud_model::clip::Clip& clip, std::int64_t position) {
  const auto& env = clip.gain_env;
  // Adding 0.0F turns a negative zero into a plain zero.
  if (env.empty()) return clip.gain_db + 0.0F;
  // The first level holds for positions up to the first point, and for a single-point envelope
  // everywhere.
  float level = env.front().second;
  if (env.size() > 1 && position > env.front().first) {
    // The search starts at the second point, so next - 1 is always valid.
    const auto next = std::find_if(env.begin() + 1, env.end(), [&](const auto& point) { return point.first >= position; });
    if (next == env.end()) {
      level = env.back().second;
    } else {
      const auto& before = *(next - 1);
      // Two points at one position would make the divisor below zero.
      if (next->first == before.first) {
        level = next->second;
      } else {
        // With 0 dB at 0 and -10 dB at 100, position 25 gives t = 0.25 and a level of -2.5 dB.
        const float t = static_cast<float>(position - before.first) / static_cast<float>(next->first - before.first);
        level = before.second + t * (next->second - before.second);
      }
    }
  }
  return clip.gain_db + level;
}

// The old clip is removed only if the track's active clipset holds it, but the replacement is
// placed in either case.
void replace_clip(davud_model::session::Session& session, davud_model::TrackId track, davud_model::ClipId clip,
                  davud_model::clip::Clip replacement) {
  for (std::size_t i = 0; i < session.tracks.size(); ++i) {
    if (session.tracks[i].id != track) continue;
    const auto& current = session.tracks[i];
    if (current.active_clipset >= current.clipsets.size()) break;
    const auto& clips = current.clipsets[current.active_clipset].clips;
    // Looks for the clip through read access first, so a track without it isn't opened for
    // writing.
    if (std::none_of(clips.begin(), clips.end(), [&](const davud_model::clip::Clip& c) { return c.id == clip; }))
      break;
    session.tracks.mut(i).clipsets[current.active_clipset].clips.retain(
        [&](const davud_model::clip::Clip& c) { return c.id != clip; });
    break;
  }
  davud_engine::edit::place_clip(session, track, std::move(replacement));
}

namespace {

// Seconds of `frames` at the rate, as the limits in the stretch messages show them.
double seconds_at(std::int64_t frames, std::uint32_t rate) {
  return rate == 0 ? 0.0 : static_cast<double>(frames) / rate;
}

// `frames` frames of every channel from `offset`, zeros past a channel's end.
std::vector<std::vector<float>> frames_from(const davud_model::source::SourceAudio& audio, std::int64_t offset,
                                           std::int64_t frames) {
  std::vector<std::vector<float>> out;
  out.reserve(audio.channel_count());
  // A negative offset reads from the start of the source.
  const auto from = static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0));
  for (std::size_t c = 0; c < audio.channel_count(); ++c) {
    // The buffer starts as silence, so frames that the read doesn't fill stay zero and its result
    // can be ignored.
    std::vector<float> copy(static_cast<std::size_t>(frames), 0.0F);
    (void)audio.read_channel(c, from, copy);
    out.push_back(std::move(copy));
  }
  return out;
}

}  // namespace

// There are three outcomes: a new source id, an empty optional if the clip isn't audio or its
// source isn't in the pool, and an error if a limit is exceeded or the source can't be added.
std::expected<std::optional<davud_model::SourceId>, EngineError> render_stretched(
    davud_model::session::Session& session, std::string_view command, const davud_model::clip::Clip& clip,
    std::int64_t target) {
  const auto* content = std::get_if<davud_model::clip::AudioContent>(&clip.content);
  if (content == nullptr) return std::nullopt;
  const auto decoded = session.pool.get(content->source);
  if (!decoded) return std::nullopt;

  const std::uint32_t rate = session.sample_rate.hz;
  // One hour at the session rate, or kMaxStretchFrames if that is less. One hour at 48000 Hz is
  // 172800000 frames.
  const std::int64_t longest = std::min<std::int64_t>(std::llround(3600.0 * rate), kMaxStretchFrames);
  if (target < 1 || target > longest) {
    return std::unexpected(EngineError::bad_params(
        command, fmt::format("the target length must be between 1 sample and {} s",
                             seconds_at(longest, rate))));
  }
  // A stretch that isn't finite and positive is treated as 1, which keeps the division below
  // valid.
  const double r = std::isfinite(clip.stretch) && clip.stretch > 0 ? static_cast<double>(clip.stretch) : 1.0;
  // The clip length includes the stretch it already has, so dividing gives the source frames it
  // covers. Length 96000 at stretch 2 covers 48000 frames; a target of 72000 then gives ratio 1.5,
  // measured from the source and not from the clip length.
  const double span_frames = std::round(static_cast<double>(clip.length) / r);
  // The bound lies just under the signed 64-bit maximum and guards the conversion. The lower limit
  // of 1 keeps the ratio's divisor from being zero.
  const std::int64_t span =
      span_frames >= 9.2e18 ? std::numeric_limits<std::int64_t>::max()
                            : std::max<std::int64_t>(static_cast<std::int64_t>(span_frames), 1);
  const double ratio = static_cast<double>(target) / static_cast<double>(span);
  if (!(ratio >= kMinStretchRatio && ratio <= kMaxStretchRatio)) {
    return std::unexpected(
        EngineError::bad_params(command, fmt::format("stretch ratio {:.3f} is outside 0.1..10", ratio)));
  }
  const auto channels = static_cast<std::int64_t>(std::max<std::size_t>(decoded->channel_count(), 1));
  // The sample budget is shared by all channels, so twice the channels allow half the frames.
  // Input and output are each held to it, since both are kept in memory.
  const std::int64_t cap = kMaxStretchSamples / channels;
  if (target > cap || span > cap) {
    return std::unexpected(EngineError::bad_params(
        command, fmt::format("the clip is too long to stretch: one render holds at most {} s of {}-channel audio",
                             seconds_at(cap, rate), channels)));
  }

  // Buffers are allocated only after all limits have passed.
  const auto input = frames_from(*decoded, content->offset, span);
  // The whole span stretched by target / span, keeping its pitch.
  davud_audio_io::AudioBuffer out;
  out.channels = davud_dsp::offline::time_stretch(input, ratio, static_cast<float>(rate));
  // Cuts or pads with silence so that each channel has exactly the target length, whatever the
  // stretcher returned.
  for (auto& channel : out.channels) channel.resize(static_cast<std::size_t>(target), 0.0F);
  out.sample_rate = rate;
  auto source = io::import::add_source(
      session, davud_model::session::fit_with_suffix(clip.name, "-Stretch", davud_model::session::kMaxNameChars),
      std::move(out), std::nullopt);
  if (!source) return std::unexpected(std::move(source.error()));
  return *source;
}

}  // namespace davud_engine::cmd::more_util
