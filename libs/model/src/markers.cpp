#include "davud/model/markers.h"

#include <algorithm>
#include <array>

#include "davud/model/text.h"
#include "json_support.h"

namespace davud_model::markers {

std::vector<TrackId> mix_followers(std::span<const Group> groups, TrackId track, std::string_view attribute) {
  std::vector<TrackId> out{track};
  auto add = [&](TrackId id) {
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  };
  for (const Group& group : groups) {
    if (!group.active || !group.mix) continue;
    if (std::find(group.members.begin(), group.members.end(), track) == group.members.end()) continue;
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

constexpr std::array<std::string_view, 3> kMarkerKindNames = {"Marker", "Selection", "None"};

constexpr std::array<Field, 10> kMarkerFields = {{
    {"id"}, {"number"}, {"name"}, {"kind"}, {"start"}, {"end"},
    {"comments", false}, {"color", false}, {"ruler", false}, {"track", false},
}};

constexpr std::array<Field, 9> kGroupFields = {{
    {"id"}, {"name"}, {"letter"}, {"members"}, {"edit"}, {"mix"}, {"active"}, {"color"},
    {"attributes", false},
}};

// A string of exactly one character.
Result<void> read_letter(Reader& in, std::string& out) {
  auto text = in.read_string("a character");
  if (!text) return std::unexpected(std::move(text.error()));
  if (davud_model::session::count_chars(*text) != 1) {
    return std::unexpected(in.fail(invalid_value(Unexpected::of_string(*text), "a character")));
  }
  out = std::move(*text);
  return {};
}

}  // namespace

void Codec<MarkerKind>::write(Writer& out, const MarkerKind& value) {
  write_unit_variant(out, kMarkerKindNames[static_cast<std::size_t>(value)]);
}

Result<MarkerKind> Codec<MarkerKind>::read(Reader& in) {
  MarkerKind kind{};
  if (auto r = davud_model::detail::read_enum(in, kMarkerKindNames, kind); !r) {
    return std::unexpected(std::move(r.error()));
  }
  return kind;
}

void Codec<MarkerEntry>::write(Writer& out, const MarkerEntry& m) {
  out.begin_object();
  write_field(out, "id", m.id);
  write_field(out, "number", m.number);
  write_field(out, "name", m.name);
  write_field(out, "kind", m.kind);
  write_field(out, "start", m.start);
  write_field(out, "end", m.end);
  write_field(out, "comments", m.comments);
  write_field(out, "color", m.color);
  write_field(out, "ruler", m.ruler);
  write_field(out, "track", m.track);
  out.end_object();
}

Result<MarkerEntry> Codec<MarkerEntry>::read(Reader& in) {
  MarkerEntry m;
  auto done = read_record(in, "struct MarkerEntry", kMarkerFields, [&](std::size_t field, Reader& r) -> Result<void> {
    switch (field) {
      case 0: return read_into(r, m.id);
      case 1: return read_into(r, m.number);
      case 2: return read_into(r, m.name);
      case 3: return read_into(r, m.kind);
      case 4: return read_into(r, m.start);
      case 5: return read_into(r, m.end);
      case 6: return read_into(r, m.comments);
      case 7: return read_into(r, m.color);
      case 8: return read_into(r, m.ruler);
      default: return read_into(r, m.track);
    }
  }, 6);
  if (!done) return std::unexpected(std::move(done.error()));
  return m;
}

void Codec<Group>::write(Writer& out, const Group& g) {
  out.begin_object();
  write_field(out, "id", g.id);
  write_field(out, "name", g.name);
  write_field(out, "letter", g.letter);
  write_field(out, "members", g.members);
  write_field(out, "edit", g.edit);
  write_field(out, "mix", g.mix);
  write_field(out, "active", g.active);
  write_field(out, "color", g.color);
  write_field(out, "attributes", g.attributes);
  out.end_object();
}

Result<Group> Codec<Group>::read(Reader& in) {
  Group g;
  auto done = read_record(in, "struct Group", kGroupFields, [&](std::size_t field, Reader& r) -> Result<void> {
    switch (field) {
      case 0: return read_into(r, g.id);
      case 1: return read_into(r, g.name);
      case 2: return read_letter(r, g.letter);
      case 3: return read_into(r, g.members);
      case 4: return read_into(r, g.edit);
      case 5: return read_into(r, g.mix);
      case 6: return read_into(r, g.active);
      case 7: return read_into(r, g.color);
      default: return read_into(r, g.attributes);
    }
  }, 8);
  if (!done) return std::unexpected(std::move(done.error()));
  return g;
}

}  // namespace davud_json
