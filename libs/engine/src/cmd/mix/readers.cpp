/*
 * Turns the JSON parameters of mixer commands into typed values: slots, track and slot pairs, slot
 * moves and curve bends. slot_of() reads one slot and gives an empty optional for what it can't
 * use. track_slot(), track_slot_if_given() and slot_move() build on it and turn that into an error
 * under the command's id. Slots written as text first pass through the same trimming that
 * trim_space() offers to other code.
 */
#include "davud/engine/cmd/mix/readers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/markers.h"

namespace davud_engine::cmd::mix {

namespace {

constexpr std::size_t kSlots = 10;

// Unicode white space as it can appear in a UTF-8 text: the ASCII set, NEL,
// NBSP and the spaces of the U+2000 block, U+1680, U+2028/9, U+202F, U+205F, U+3000.
std::size_t white_at(std::string_view text, std::size_t at) {
  // Plain char may be signed, and then a byte such as 0xC2 would compare as negative and never
  // match.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // Guards each look ahead, so a text cut in the middle of a sequence is not read past its end.
  const std::size_t left = text.size() - at;
  const unsigned char c = byte(at);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (left >= 2 && c == 0xC2 && (byte(at + 1) == 0x85 || byte(at + 1) == 0xA0)) return 2;
  if (left >= 3) {
    const unsigned char b = byte(at + 1), d = byte(at + 2);
    if (c == 0xE1 && b == 0x9A && d == 0x80) return 3;
    // Third bytes up to 0x8A cover U+2000 to U+200A. The zero-width space U+200B ends in 0x8B and
    // is not trimmed.
    if (c == 0xE2 && b == 0x80 && (d <= 0x8A || d == 0xA8 || d == 0xA9 || d == 0xAF)) return 3;
    if (c == 0xE2 && b == 0x81 && d == 0x9F) return 3;
    if (c == 0xE3 && b == 0x80 && d == 0x80) return 3;
  }
  return 0;
}

// The length of the white space that ends `text` at `end`.
std::size_t white_before(std::string_view text, std::size_t end) {
  // The width must match exactly, so that the white space found ends right at `end`. For a closing
  // NBSP (0xC2 0xA0), width 1 sees 0xA0 alone and finds nothing, then width 2 matches.
  for (std::size_t width = 1; width <= 3 && width <= end; ++width) {
    if (white_at(text, end - width) == width) return width;
  }
  return 0;
}

// Gives a view into `text`, not a copy, so it is valid only as long as the caller's characters.
// Text of white space alone comes back empty, because the second loop stops at `begin`.
std::string_view trimmed_text(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t width = white_at(text, begin);
    if (width == 0) break;
    begin += width;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t width = white_before(text, end);
    if (width == 0) break;
    end -= width;
  }
  return text.substr(begin, end - begin);
}

std::optional<std::size_t> slot_of_text(std::string_view raw) {
  const std::string_view text = trimmed_text(raw);
  if (text.empty()) return std::nullopt;
  if (text.size() == 1) {
    const char c = static_cast<char>(text[0] | 0x20);  // ASCII letters lowered; digits unchanged
    if (c >= 'a' && c <= 'j') return static_cast<std::size_t>(c - 'a');
    // "k" is refused here, while a single digit such as "7" is no letter and goes on to be read as
    // a number.
    if ((text[0] | 0x20) >= 'a' && (text[0] | 0x20) <= 'z') return std::nullopt;
  }
  std::string_view digits = text;
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text must be a number: "2b" stops at the b and is refused, not read as 2.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (value >= kSlots) return std::nullopt;
  return static_cast<std::size_t>(value);
}

}  // namespace

std::string_view trim_space(std::string_view text) { return trimmed_text(text); }

// An empty result covers a missing key, null, a fraction, a wrong type and a slot outside 0 to 9
// alike. A caller that must tell missing from wrong looks for the key first, as
// track_slot_if_given() does.
std::optional<std::size_t> slot_of(const Params& params, std::string_view key) {
  if (!params.is_object()) return std::nullopt;
  const auto found = params.find(key);
  if (found == params.end()) return std::nullopt;
  const Params& value = *found;
  // is_number_integer() is also true for unsigned values, so these are taken first and compared at
  // their full width.
  if (value.is_number_unsigned()) {
    const auto slot = value.get<std::uint64_t>();
    if (slot < kSlots) return static_cast<std::size_t>(slot);
    return std::nullopt;
  }
  if (value.is_number_integer()) {
    const auto slot = value.get<std::int64_t>();
    if (slot >= 0 && slot < static_cast<std::int64_t>(kSlots)) return static_cast<std::size_t>(slot);
    return std::nullopt;
  }
  if (value.is_string()) return slot_of_text(value.get_ref<const std::string&>());
  return std::nullopt;
}

std::expected<std::pair<davud_model::TrackId, std::size_t>, EngineError> track_slot(const Engine& engine,
                                                                                    const Params& params,
                                                                                    std::string_view id) {
  auto tracks = tracks_required(engine, id, params);
  if (!tracks) return std::unexpected(tracks.error());
  const auto slot = slot_of(params, "slot");
  if (!slot) return std::unexpected(bad(id, std::string(kSlotMessage)));
  // Only the first of the resolved tracks is used. front() relies on tracks_required() not
  // returning an empty list as a success.
  return std::pair{tracks->front(), *slot};
}

std::expected<std::pair<davud_model::TrackId, std::optional<std::size_t>>, EngineError> track_slot_if_given(
    const Engine& engine, const Params& params, std::string_view id) {
  auto tracks = tracks_required(engine, id, params);
  if (!tracks) return std::unexpected(tracks.error());
  std::optional<std::size_t> slot;
  // Absent and null both leave the slot empty for the caller to choose. A slot that is given but
  // unusable is an error and is not taken as absent.
  if (const auto given = params.find("slot"); given != params.end() && !given->is_null()) {
    slot = slot_of(params, "slot");
    if (!slot) return std::unexpected(bad(id, std::string(kSlotMessage)));
  }
  return std::pair{tracks->front(), slot};
}

std::expected<SlotMove, EngineError> slot_move(const Engine& engine, const Params& params, std::string_view id) {
  auto sources = tracks_required(engine, id, params);
  if (!sources) return std::unexpected(sources.error());
  SlotMove move;
  move.source = sources->front();
  const auto from = slot_of(params, "from");
  if (!from) return std::unexpected(bad(id, "`from` slot"));
  const auto to = slot_of(params, "to");
  if (!to) return std::unexpected(bad(id, "`to` slot"));
  move.from = *from;
  move.to = *to;
  move.destination = move.source;
  if (const auto named = params.find("to_track"); named != params.end() && !named->is_null()) {
    // `to_track` is wrapped as a `track` parameter so that the same reader resolves it by the same
    // rules. Without it the move stays on the source track.
    auto found = tracks_required(engine, id, Params{{"track", *named}});
    if (!found) return std::unexpected(found.error());
    move.destination = found->front();
  }
  move.copy = bool_or(params, "copy", false);
  return move;
}

std::vector<davud_model::TrackId> grouped_ids(std::span<const davud_model::markers::Group> groups,
                                              davud_model::TrackId track, std::string_view attribute) {
  return davud_model::markers::mix_followers(groups, track, attribute);
}

// There are three outcomes: an error, an empty optional for a missing or null `curve`, and a
// finite value from -1 to 1.
std::expected<std::optional<float>, EngineError> curve_param(const Params& params) {
  if (!params.is_object()) return std::nullopt;
  const auto found = params.find("curve");
  if (found == params.end() || found->is_null()) return std::nullopt;
  if (found->is_number()) {
    const double value = found->get<double>();
    // The range is tested before narrowing, so 1.00000001 is refused although it would round to 1
    // as a float. A number that fails the test falls through to the error below.
    if (std::isfinite(value) && std::abs(value) <= 1.0) return static_cast<float>(value);
  }
  return std::unexpected(
      bad("automation.set_point", "`curve` must be a number from -1 (slow start) to 1 (fast start)"));
}

}  // namespace davud_engine::cmd::mix
