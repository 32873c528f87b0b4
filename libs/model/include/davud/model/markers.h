#pragma once
// Markers (numbered places and remembered selections on the timeline) and
// track groups, the two lists a session keeps beside its tracks.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "davud/json/codec.h"
#include "davud/model/color.h"
#include "davud/model/ids.h"

namespace davud_model::markers {

enum class MarkerKind {
  Marker,     // a point at `start`
  Selection,  // a remembered selection from `start` to `end`
  None,       // a location that leaves the selection alone
};

struct MarkerEntry {
  std::uint64_t id = 0;
  std::uint32_t number = 0;
  std::string name;
  MarkerKind kind = MarkerKind::Marker;
  std::int64_t start = 0;  // samples
  std::int64_t end = 0;    // samples; equals start for a point
  std::string comments;
  std::optional<Rgb> color;
  std::uint8_t ruler = 1;  // marker ruler 1 to 5
  std::optional<TrackId> track;

  friend bool operator==(const MarkerEntry&, const MarkerEntry&) = default;
};

struct Group {
  std::uint64_t id = 0;
  std::string name;
  std::string letter;  // exactly one character
  std::vector<TrackId> members;
  bool edit = false;   // selecting one member selects all
  bool mix = false;    // linked attributes follow across members
  bool active = false;
  Rgb color{};
  // Linked mixer attributes: "volume", "mute", "solo", "record".
  std::vector<std::string> attributes;

  friend bool operator==(const Group&, const Group&) = default;
};

// The tracks that follow a change of `attribute` on `track`: the track itself
// first, then the members of every active mix group that lists the track and
// the attribute, group by group, each track once.
std::vector<TrackId> mix_followers(std::span<const Group> groups, TrackId track, std::string_view attribute);

}  // namespace davud_model::markers

template <>
struct davud_json::Codec<davud_model::markers::MarkerKind> {
  static void write(Writer& out, const davud_model::markers::MarkerKind& value);
  static Result<davud_model::markers::MarkerKind> read(Reader& in);
};

template <>
struct davud_json::Codec<davud_model::markers::MarkerEntry> {
  static void write(Writer& out, const davud_model::markers::MarkerEntry& value);
  static Result<davud_model::markers::MarkerEntry> read(Reader& in);
};

template <>
struct davud_json::Codec<davud_model::markers::Group> {
  static void write(Writer& out, const davud_model::markers::Group& value);
  static Result<davud_model::markers::Group> read(Reader& in);
};
