// The stored forms of retime maps and their time points.

#include <string_view>

#include "davud/json/mapping.h"
#include "davud/model/retime.h"

namespace davud_json {

using davud_model::retime::Retime;
using davud_model::retime::TimePoint;

template <>
struct Mapping<TimePoint> {
  static constexpr std::string_view expecting = "struct TimePoint";
  // The same list serves writing and reading, so changing a key here changes both at once, and
  // data stored under the old key no longer matches.
  static void map(auto& io, auto& point) {
    io.required("id", point.id);
    io.required("source", point.source);
    io.required("at", point.at);
    io.optional("anchor", point.anchor);
  }
};

// A stored map without a counter counts from 0.
template <>
struct Mapping<Retime> {
  static constexpr std::string_view expecting = "struct Retime";
  // Nothing in this list checks that the knots rise or that ids differ; sanitize() does that for
  // the map as a whole.
  static void map(auto& io, auto& retime) {
    io.required("original", retime.original);
    io.required("from", retime.from);
    io.required("to", retime.to);
    io.required("audio", retime.audio);
    io.required("start", retime.start);
    io.required("len", retime.len);
    io.optional("points", retime.points);
    // The 0 is no id to hand out: add() turns it into 1, and sanitize() raises it past the ids of
    // the points it keeps.
    io.optional("next", retime.next, fallback(0));
    io.omissible("polyphonic", retime.polyphonic);
  }
};

void Codec<TimePoint>::write(Writer& out, const TimePoint& point) { write_mapped(out, point); }

Result<TimePoint> Codec<TimePoint>::read(Reader& in) { return read_mapped<TimePoint>(in); }

void Codec<Retime>::write(Writer& out, const Retime& retime) { write_mapped(out, retime); }

Result<Retime> Codec<Retime>::read(Reader& in) { return read_mapped<Retime>(in); }

}  // namespace davud_json
