// The stored forms of retime maps and their time points.

#include <array>

#include "davud/model/retime.h"
#include "json_support.h"

namespace davud_json {

using davud_model::retime::Retime;
using davud_model::retime::TimePoint;

namespace retime_json_detail {

constexpr std::array<Field, 4> kTimePointFields = {{{"id"}, {"source"}, {"at"}, {"anchor", false}}};
constexpr std::array<Field, 9> kRetimeFields = {{
    {"original"}, {"from"}, {"to"}, {"audio"}, {"start"}, {"len"},
    {"points", false}, {"next", false}, {"polyphonic", false},
}};

}  // namespace retime_json_detail

using retime_json_detail::kRetimeFields;
using retime_json_detail::kTimePointFields;

void Codec<TimePoint>::write(Writer& out, const TimePoint& p) {
  out.begin_object();
  write_field(out, "id", p.id);
  write_field(out, "source", p.source);
  write_field(out, "at", p.at);
  write_field(out, "anchor", p.anchor);
  out.end_object();
}

Result<TimePoint> Codec<TimePoint>::read(Reader& in) {
  TimePoint p;
  auto done = read_record(in, "struct TimePoint", kTimePointFields, [&](std::size_t field, Reader& r) -> Result<void> {
    switch (field) {
      case 0: return read_into(r, p.id);
      case 1: return read_into(r, p.source);
      case 2: return read_into(r, p.at);
      default: return read_into(r, p.anchor);
    }
  }, 3);
  if (!done) return std::unexpected(std::move(done.error()));
  return p;
}

void Codec<Retime>::write(Writer& out, const Retime& m) {
  out.begin_object();
  write_field(out, "original", m.original);
  write_field(out, "from", m.from);
  write_field(out, "to", m.to);
  write_field(out, "audio", m.audio);
  write_field(out, "start", m.start);
  write_field(out, "len", m.len);
  write_field(out, "points", m.points);
  write_field(out, "next", m.next);
  if (m.polyphonic) write_field(out, "polyphonic", m.polyphonic);
  out.end_object();
}

Result<Retime> Codec<Retime>::read(Reader& in) {
  Retime m;
  m.next = 0;  // a stored map without a counter
  auto done = read_record(in, "struct Retime", kRetimeFields, [&](std::size_t field, Reader& r) -> Result<void> {
    switch (field) {
      case 0: return read_into(r, m.original);
      case 1: return read_into(r, m.from);
      case 2: return read_into(r, m.to);
      case 3: return read_into(r, m.audio);
      case 4: return read_into(r, m.start);
      case 5: return read_into(r, m.len);
      case 6: return read_into(r, m.points);
      case 7: return read_into(r, m.next);
      default: return read_into(r, m.polyphonic);
    }
  }, 6);
  if (!done) return std::unexpected(std::move(done.error()));
  return m;
}

}  // namespace davud_json
