#pragma once
// Typed ids of the objects that other records refer to most often. All of
// them come from the session's one id counter; the types only keep a track
// id from being mixed up with a clip id or a plain number.

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "davud/json/codec.h"

namespace davud_model::ids {

template <class Tag>
struct Id {
  std::uint64_t value = 0;

  friend auto operator<=>(const Id&, const Id&) = default;
};

struct TrackTag {
  static constexpr std::string_view kName = "TrackId";
};
struct ClipTag {
  static constexpr std::string_view kName = "ClipId";
};
struct SourceTag {
  static constexpr std::string_view kName = "SourceId";
};
struct BusTag {
  static constexpr std::string_view kName = "BusId";
};

using TrackId = Id<TrackTag>;
using ClipId = Id<ClipTag>;
using SourceId = Id<SourceTag>;
using BusId = Id<BusTag>;

// Display form: the number alone ("12").
template <class Tag>
std::string to_string(Id<Tag> id) {
  return std::to_string(id.value);
}

// Debug form: the type's name with the number in parentheses ("TrackId(7)").
template <class Tag>
std::string debug_string(Id<Tag> id) {
  std::string out(Tag::kName);
  out += '(';
  out += std::to_string(id.value);
  out += ')';
  return out;
}

}  // namespace davud_model::ids

namespace davud_model {
using ids::BusId;
using ids::ClipId;
using ids::SourceId;
using ids::TrackId;
}  // namespace davud_model

template <class Tag>
struct std::hash<davud_model::ids::Id<Tag>> {
  std::size_t operator()(davud_model::ids::Id<Tag> id) const noexcept {
    return std::hash<std::uint64_t>{}(id.value);
  }
};

// A bare JSON number: a non-negative integer up to the largest 64-bit value.
template <class Tag>
struct davud_json::Codec<davud_model::ids::Id<Tag>> {
  static void write(Writer& out, const davud_model::ids::Id<Tag>& id) { out.integer(id.value); }
  static Result<davud_model::ids::Id<Tag>> read(Reader& in) {
    auto value = in.read_u64();
    if (!value) return std::unexpected(std::move(value.error()));
    return davud_model::ids::Id<Tag>{*value};
  }
};
