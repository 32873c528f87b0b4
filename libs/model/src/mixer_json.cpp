#include <array>

#include "davud/json/record.h"
#include "davud/model/mixer.h"
#include "json_support.h"

namespace davud_json {

using davud_model::mixer::Mixer;

namespace mixer_json {

constexpr std::string_view kExpecting = "struct Mixer";
constexpr std::array<Field, 16> kFields = {{
    {"volume_db"}, {"pan"}, {"mute"}, {"solo"}, {"solo_safe", false}, {"phase_invert", false},
    {"input"}, {"output"}, {"inserts"}, {"sends"}, {"automation_mode"},
    {"trim_db", false}, {"vca", false}, {"surround", false}, {"channel", false}, {"curve_eq", false},
}};

Result<void> read_field(Mixer& strip, std::size_t field, Reader& r) {
  switch (field) {
    case 0: return read_into(r, strip.volume_db);
    case 1: return read_into(r, strip.pan);
    case 2: return read_into(r, strip.mute);
    case 3: return read_into(r, strip.solo);
    case 4: return read_into(r, strip.solo_safe);
    case 5: return read_into(r, strip.phase_invert);
    case 6: return read_into(r, strip.input);
    case 7: return read_into(r, strip.output);
    case 8: return read_into(r, strip.inserts);
    case 9: return read_into(r, strip.sends);
    case 10: return read_into(r, strip.automation_mode);
    case 11: return read_into(r, strip.trim_db);
    case 12: return read_into(r, strip.vca);
    case 13: return read_into(r, strip.surround);
    case 14: return read_into(r, strip.channel);
    default: return read_into(r, strip.curve_eq);
  }
}

// The array form: values in key order. An array that stops early is
// refused at the first required value it lacks, and that value's position
// is the length reported (four values stop before "input": length 6).
Result<void> read_array(Mixer& strip, Reader& in) {
  if (auto begin = in.begin_array(kExpecting); !begin) return begin;
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    auto more = in.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) {
      for (std::size_t j = i; j < kFields.size(); ++j) {
        if (kFields[j].required) {
          return std::unexpected(in.fail(invalid_length(j, with_elements(kExpecting, kFields.size()))));
        }
      }
      return {};
    }
    if (auto done = read_field(strip, i, in); !done) return std::unexpected(in.fail(std::move(done.error())));
  }
  auto more = in.next_element();
  if (!more) return std::unexpected(std::move(more.error()));
  if (*more) return std::unexpected(detail::array_too_long(in, kFields.size(), "fewer elements in array"));
  return {};
}

}  // namespace mixer_json

void Codec<Mixer>::write(Writer& out, const Mixer& strip) {
  using davud_model::detail::finite_or;
  out.begin_object();
  write_field(out, "volume_db", finite_or(strip.volume_db, 0.0F));
  out.key("pan");
  out.begin_array();
  for (float position : strip.pan) out.number(finite_or(position, 0.0F));
  out.end_array();
  write_field(out, "mute", strip.mute);
  write_field(out, "solo", strip.solo);
  write_field(out, "solo_safe", strip.solo_safe);
  write_field(out, "phase_invert", strip.phase_invert);
  write_field(out, "input", strip.input);
  write_field(out, "output", strip.output);
  write_field(out, "inserts", strip.inserts);
  write_field(out, "sends", strip.sends);
  write_field(out, "automation_mode", strip.automation_mode);
  write_field(out, "trim_db", finite_or(strip.trim_db, 0.0F));
  write_field(out, "vca", strip.vca);
  write_field(out, "surround", strip.surround);
  if (!strip.channel.is_default()) write_field(out, "channel", strip.channel);
  if (strip.curve_eq) write_field(out, "curve_eq", *strip.curve_eq);
  out.end_object();
}

Result<Mixer> Codec<Mixer>::read(Reader& in) {
  Mixer strip;
  auto kind = in.peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  Result<void> done;
  if (*kind == Kind::Array) {
    done = mixer_json::read_array(strip, in);
  } else {
    done = read_record(in, Record{.expecting = mixer_json::kExpecting, .fields = mixer_json::kFields, .array_form = false},
                       [&](std::size_t field, Reader& r) { return mixer_json::read_field(strip, field, r); });
  }
  if (!done) return std::unexpected(std::move(done.error()));
  return strip;
}

}  // namespace davud_json
