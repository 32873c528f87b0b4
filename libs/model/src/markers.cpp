/*
 * Works out which tracks follow a track's mix change through its groups, and gives markers and
 * groups their JSON form. Each record has one field list for both directions, and the codecs only
 * hand over to it. A group's letter has an adapter that refuses anything but one character when
 * read.
 */
#include "davud/model/markers.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "davud/model/text.h"
#include "davud/json/mapping.h"
#include "json_support.h"

namespace davud_model::markers {

std::vector<TrackId> mix_followers(std::span<const Group> groups, TrackId track, std::string_view attribute) {
  // The track itself comes first and is in the result even when no group applies.
  std::vector<TrackId> out{track};
  auto add = [&](TrackId id) {
    // Tracks shared by several groups are added once and keep the order in which they were first
    // met. The search is linear, so its cost grows with the size of the result.
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  };
  for (const Group& group : groups) {
    if (!group.active || !group.mix) continue;
    // Membership is tested for the given track only, so links do not chain: with groups {1, 2} and
    // {2, 3}, track 1 brings in 2 but not 3.
    if (std::find(group.members.begin(), group.members.end(), track) == group.members.end()) continue;
    // A group links only the attributes it lists, so one with an empty list adds no tracks.
    if (std::find(group.attributes.begin(), group.attributes.end(), attribute) == group.attributes.end()) continue;
    for (TrackId member : group.members) add(member);
  }
  return out;
}

}  // namespace davud_model::markers

namespace davud_json {

using davud_model::markers::Group;
using davud_model::markers::MarkerEntry;
using davud_model::markers::MarkerKind;

namespace {

// In the order of the MarkerKind enum, as the writer indexes by its value and the reader casts a
// position back. "None" is a stored name like the others, not a missing value.
constexpr std::array<std::string_view, 3> kMarkerKindNames = {"Marker", "Selection", "None"};

}  // namespace

namespace {

// A group's letter: a string of exactly one character.
struct Letter {
  // Writing does not check the length, so whoever sets a letter must keep it to one character for
  // the group to be readable again.
  static void write(Writer& out, const std::string& letter) { write_json(out, letter); }
  static Result<std::string> read(Reader& in) {
    auto text = in.read_string("a character");
    if (!text) return std::unexpected(std::move(text.error()));
    if (davud_model::session::count_chars(*text) != 1) {
      return std::unexpected(in.fail(invalid_value(Unexpected::of_string(*text), "a character")));
    }
    return text;
  }
};

}  // namespace

template <>
struct Mapping<MarkerEntry> {
  static constexpr std::string_view expecting = "struct MarkerEntry";
  static void map(auto& io, auto& marker) {
    io.required("id", marker.id);
    io.required("number", marker.number);
    io.required("name", marker.name);
    io.required("kind", marker.kind);
    io.required("start", marker.start);
    io.required("end", marker.end);
    // From here on the fields may be missing from the input; those above must be present.
    io.optional("comments", marker.comments);
    io.optional("color", marker.color);
    io.optional("ruler", marker.ruler);
    io.optional("track", marker.track);
  }
};

template <>
struct Mapping<Group> {
  static constexpr std::string_view expecting = "struct Group";
  static void map(auto& io, auto& group) {
    io.required("id", group.id);
    io.required("name", group.name);
    io.required("letter", group.letter, as<Letter>);
    io.required("members", group.members);
    io.required("edit", group.edit);
    io.required("mix", group.mix);
    io.required("active", group.active);
    io.required("color", group.color);
    io.optional("attributes", group.attributes);
  }
};

void Codec<MarkerKind>::write(Writer& out, const MarkerKind& value) {
  // The value is used as an index without a range check, so it must be one of the enum's named
  // kinds.
  write_unit_variant(out, kMarkerKindNames[static_cast<std::size_t>(value)]);
}

Result<MarkerKind> Codec<MarkerKind>::read(Reader& in) {
  MarkerKind kind{};
  // The start value of kind is never returned on failure, because the error leaves first.
  if (auto r = davud_model::detail::read_enum(in, kMarkerKindNames, kind); !r) {
    return std::unexpected(std::move(r.error()));
  }
  return kind;
}

void Codec<MarkerEntry>::write(Writer& out, const MarkerEntry& marker) { write_mapped(out, marker); }

Result<MarkerEntry> Codec<MarkerEntry>::read(Reader& in) { return read_mapped<MarkerEntry>(in); }

void Codec<Group>::write(Writer& out, const Group& group) { write_mapped(out, group); }

Result<Group> Codec<Group>::read(Reader& in) { return read_mapped<Group>(in); }

}  // namespace davud_json
