// The stored form of a track's channel strip.

#include <string_view>
#include <vector>

#include "davud/json/mapping.h"
#include "davud/model/mixer.h"
#include "json_support.h"

namespace davud_json {

using davud_model::mixer::Mixer;

namespace mixer_json {

// Pan positions; one JSON cannot hold is written as the centre.
struct Pan {
  static void write(Writer& out, const std::vector<float>& pan) {
    out.begin_array();
    for (float position : pan) out.number(davud_model::detail::finite_or(position, 0.0F));
    out.end_array();
  }
  static Result<std::vector<float>> read(Reader& in) { return read_json<std::vector<float>>(in); }
};

}  // namespace mixer_json

// An array of the values that stops early is refused at the first required
// value it lacks, and that value's position is the length reported (four
// values stop before "input": length 6). A console channel at its defaults
// and no curve EQ are left out.
template <>
struct Mapping<Mixer> {
  static constexpr std::string_view expecting = "struct Mixer";
  static void map(auto& io, auto& strip) {
    io.required("volume_db", strip.volume_db, fallback(0.0F));
    io.required("pan", strip.pan, as<mixer_json::Pan>);
    io.required("mute", strip.mute);
    io.required("solo", strip.solo);
    io.optional("solo_safe", strip.solo_safe);
    io.optional("phase_invert", strip.phase_invert);
    io.required("input", strip.input);
    io.required("output", strip.output);
    io.required("inserts", strip.inserts);
    io.required("sends", strip.sends);
    io.required("automation_mode", strip.automation_mode);
    io.optional("trim_db", strip.trim_db, fallback(0.0F));
    io.optional("vca", strip.vca);
    io.optional("surround", strip.surround);
    io.omissible("channel", strip.channel);
    io.omissible("curve_eq", strip.curve_eq);
  }
};

void Codec<Mixer>::write(Writer& out, const Mixer& strip) { write_mapped(out, strip); }

Result<Mixer> Codec<Mixer>::read(Reader& in) { return read_mapped<Mixer>(in); }

}  // namespace davud_json
