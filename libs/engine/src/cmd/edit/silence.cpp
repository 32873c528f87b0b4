// The silence commands and the reader of the strip naming scheme.

#include "davud/engine/cmd/edit/silence.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "davud/engine/cmd/remove_silence/strip_settings.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/edit/placement.h"
#include "davud/engine/edit/ripple.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/strip.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::edit {

namespace {

// Writes silence into a range, takes silence out of one, and reads the optional naming keys for
// the clips that remain. Inserting either makes room, when the edit mode is ripple, or clears the
// range in place. Removing validates settings, mode and names before it opens the session for
// writing, then strips and names one track at a time. The small readers above the commands are
// strict: an absent key has a default or stays empty, but a key of the wrong kind is an error
// rather than being ignored.
constexpr std::uint64_t kMaxNumber = 999'999'999;
constexpr std::uint64_t kMaxZeros = 9;
// Counted in Unicode scalars over the name and suffix together; the number and its zeros are not
// part of the sum.
constexpr std::size_t kMaxNameChars = 227;

// Removes the automation points in [start, end) from every lane of the track.
void clear_automation(Session& session, davud_model::TrackId track, std::int64_t start, std::int64_t end) {
  const auto index = session.track_index(track);
  // A track id that is not in the session is passed over without an error.
  if (!index) return;
  const auto inside = [&](const davud_model::automation::AutomationPoint& p) { return start <= p.at && p.at < end; };
  const auto& lanes = session.tracks[*index].automation;
  for (std::size_t l = 0; l < lanes.size(); ++l) {
    // Lanes with no point in the range are skipped, so mutable access is requested just for lanes
    // that will lose points.
    if (std::none_of(lanes[l].points.begin(), lanes[l].points.end(), inside)) continue;
    std::erase_if(session.tracks.mut(*index).automation.mut(l).points, inside);
  }
}

// Parameters that are not an object, or that lack `mode`, mean strip. A mode that is present but
// not text, or not one of the three words, fails instead of falling back, so a typing error cannot
// cut clips in an unintended way.
std::expected<io::strip::StripMode, EngineError> mode_of(std::string_view id, const nlohmann::ordered_json& params) {
  if (!params.is_object()) return io::strip::StripMode::Strip;
  const auto it = params.find("mode");
  if (it == params.end()) return io::strip::StripMode::Strip;
  if (!it->is_string()) return std::unexpected(bad(id, "mode must be strip, extract or separate"));
  const auto& text = it->get_ref<const std::string&>();
  if (text == "strip") return io::strip::StripMode::Strip;
  if (text == "extract") return io::strip::StripMode::Extract;
  if (text == "separate") return io::strip::StripMode::Separate;
  return std::unexpected(bad(id, fmt::format("unknown mode `{}`", text)));
}

// A text key: none when absent, else its text; another kind of value fails.
std::expected<std::optional<std::string>, EngineError> text_key(std::string_view id,
                                                                const nlohmann::ordered_json& params,
                                                                std::string_view key) {
  const auto it = params.find(key);
  if (it == params.end()) return std::optional<std::string>{};
  if (!it->is_string()) return std::unexpected(bad(id, fmt::format("`{}` must be text", key)));
  // An empty string still counts as given, which matters where `strip_names` refuses a suffix
  // without a name.
  return std::optional(it->get<std::string>());
}

// A whole-number key from 0 to `limit`: none when absent; anything else fails.
std::expected<std::optional<std::uint64_t>, EngineError> whole_key(std::string_view id,
                                                                   const nlohmann::ordered_json& params,
                                                                   std::string_view key, std::uint64_t limit) {
  const auto it = params.find(key);
  if (it == params.end()) return std::optional<std::uint64_t>{};
  // JSON integers may be held as signed or unsigned, so both are accepted as long as they are not
  // negative. 5 passes; -1, 2.0 and "5" fail. The kind is tested first because reading text as a
  // number would throw.
  const bool whole = it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 0);
  if (!whole || it->get<std::uint64_t>() > limit) {
    return std::unexpected(bad(id, fmt::format("`{}` must be a whole number from 0 to {}", key, limit)));
  }
  return std::optional(it->get<std::uint64_t>());
}

// Unicode scalar values of well-formed UTF-8: every byte that does not continue a sequence.
std::size_t scalar_count(std::string_view text) {
  // Continuation bytes have the top bits 10, so masking with 0xC0 leaves 0x80 for them alone. The
  // two bytes C3 A9 therefore count as one character.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U; }));
}

// Empty text is blank too, since `all_of` holds for no characters. Only ASCII white space is
// tested, so a no-break space makes the text count as a name.
bool blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  });
}

}  // namespace

// There are three outcomes: an error, an empty optional meaning that clips are not to be named, or
// a filled scheme. All four keys are checked for kind before the name is looked at, so a malformed
// `zeros` fails even when no name is given.
std::expected<std::optional<io::strip::StripNames>, EngineError> strip_names(std::string_view id,
                                                                            const nlohmann::ordered_json& params) {
  using Names = std::optional<io::strip::StripNames>;
  if (!params.is_object()) return Names{};
  const auto name = text_key(id, params, "name");
  if (!name) return std::unexpected(name.error());
  const auto suffix = text_key(id, params, "suffix");
  if (!suffix) return std::unexpected(suffix.error());
  const auto number = whole_key(id, params, "number", kMaxNumber);
  if (!number) return std::unexpected(number.error());
  const auto zeros = whole_key(id, params, "zeros", kMaxZeros);
  if (!zeros) return std::unexpected(zeros.error());

  if (*name && !blank(**name)) {
    const std::string tail = suffix->value_or("");
    if (scalar_count(**name) + scalar_count(tail) > kMaxNameChars) {
      return std::unexpected(
          bad(id, fmt::format("`name` and `suffix` together must be at most {} characters", kMaxNameChars)));
    }
    // The name is stored as given, with any spaces around it. Without the other keys, numbering
    // starts at 1 with 0 zeros and no suffix.
    return Names{io::strip::StripNames{**name, tail, number->value_or(1), zeros->value_or(0)}};
  }
  // A blank name is treated like a missing one: alone it means no naming, but together with any of
  // the other keys it is an error.
  if (*suffix || *number || *zeros) return std::unexpected(bad(id, "`number`, `zeros` and `suffix` need a `name`"));
  return Names{};
}

CommandResult insert_silence(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "edit.insert_silence";
  const auto tracks = tracks_required(engine, kId, params);
  if (!tracks) return std::unexpected(tracks.error());
  const auto range = range_param(engine, kId, params);
  if (!range) return std::unexpected(range.error());
  const bool ripple = engine.session().edit.edit_mode == davud_model::session::EditMode::Ripple;
  const bool follow = engine.session().edit.automation_follows_edit;

  auto& session = engine.session_mut();
  const std::int64_t length = davud_time::sat_sub(range->end, range->start);
  for (const auto track : *tracks) {
    if (ripple) {
      // In ripple mode nothing is cleared: room of the range's length is opened at its start and
      // the rest of the loop is skipped, including the automation step. The first track that
      // cannot make room ends the command.
      const auto room = davud_engine::edit::make_room(session, track, range->start, length);
      if (!room) return std::unexpected(bad(kId, std::string(davud_engine::edit::message(room.error()))));
      continue;
    }
    davud_engine::edit::clear_range(session, track, range->start, range->end, false);
    if (follow) clear_automation(session, track, range->start, range->end);
  }
  return nlohmann::ordered_json{{"inserted", length}};
}

CommandResult remove_silence(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "edit.remove_silence";
  const auto settings = remove_silence::strip_settings(engine, kId, params);
  if (!settings) return std::unexpected(settings.error());
  const auto mode = mode_of(kId, params);
  if (!mode) return std::unexpected(mode.error());
  const auto names = strip_names(kId, params);
  if (!names) return std::unexpected(names.error());

  auto& session = engine.session_mut();
  const io::strip::StripSettings scan = settings->scan();
  std::uint64_t clips = 0;
  std::uint64_t named = 0;
  for (const auto track : settings->tracks) {
    const auto count =
        io::strip::remove_silence(session, track, settings->start, settings->end, scan, *mode, names->has_value());
    if (!count) return std::unexpected(count.error());
    clips += *count;
    // Naming follows stripping, so it works on the clips that the strip left in the range. The
    // running total is passed in as well: if the first track had 3 clips named, the second call
    // receives 3.
    if (*names) named += io::strip::name_stripped_clips(session, track, settings->start, settings->end, **names, named);
  }
  return nlohmann::ordered_json{{"clips", clips}, {"named", named}};
}

}  // namespace davud_engine::cmd::edit
