// Any bytes through the surface decoders; any JSON through the surface
// preferences reader, which must write back exactly what it reads again.
//
// The first byte picks the path: below 0x80 the rest is a run of MIDI
// messages (each a length byte and that many bytes) for the Mackie Control
// decoder, the HUI reader and the learned-message reader; from 0x80 up the
// rest is JSON text.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/json/value_codec.h"
#include "davud/ui/records/midi_in/prefs.h"
#include "davud/ui/surface/hui.h"
#include "davud/ui/records/surface/learn.h"
#include "davud/ui/surface/mcu.h"
#include "davud/ui/records/surface/prefs.h"

extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}

namespace surface_fuzz {

void decode_all(std::span<const std::uint8_t> data) {
  davud_ui::surface::hui::Reader reader;
  while (!data.empty()) {
    const std::size_t size = std::min<std::size_t>(data[0], data.size() - 1);
    const auto message = data.subspan(1, size);
    data = data.subspan(1 + size);
    if (const auto event = davud_ui::surface::mcu::decode(message)) {
      if (const auto* key = std::get_if<davud_ui::surface::KeyPressed>(&*event)) {
        if (!davud_ui::surface::mcu::note_of(key->key)) std::abort();  // what decodes has a note
      }
    }
    if (const auto event = reader.read(message)) {
      if (const auto* key = std::get_if<davud_ui::surface::KeyPressed>(&*event)) {
        if (!davud_ui::surface::hui::place_of(key->key)) std::abort();  // what reads has a place
      }
    }
    if (const auto heard = davud_ui::surface::learn::of(message)) {
      if (!(heard->value >= 0.0f && heard->value <= 1.0f) || heard->raw > 127) std::abort();
      if (heard->msg.kind != davud_ui::surface::learn::MsgKind::Program) {
        const auto answer = heard->msg.answer(heard->value);
        if (!answer || davud_ui::surface::learn::of(*answer)->msg != heard->msg) std::abort();
      }
      (void)heard->msg.text();
    }
  }
}

template <class T>
void round_trip(const nlohmann::ordered_json& value) {
  const auto first = davud_json::from_value<T>(value);
  if (!first) return;
  const auto written = davud_json::to_value(*first);
  const auto again = davud_json::from_value<T>(written);
  if (!again || !(*again == *first) || davud_json::to_value(*again) != written) std::abort();
}

}  // namespace surface_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  if (data[0] < 0x80) {
    surface_fuzz::decode_all(rest);
    return 0;
  }
  const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
  const auto value = nlohmann::ordered_json::parse(text, nullptr, false);
  if (value.is_discarded()) return 0;
  surface_fuzz::round_trip<davud_ui::surface::Prefs>(value);
  surface_fuzz::round_trip<davud_ui::surface::learn::Binding>(value);
  surface_fuzz::round_trip<davud_ui::midi_in::Prefs>(value);
  return 0;
}
