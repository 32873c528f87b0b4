#pragma once
// The settings that only the second and third console models of the master
// strip have: Zenk6 and Coriel. Plain values; the parameter access by name
// (console.h) owns their ranges and clamping.

#include <cstdint>

#include "davud/json/codec.h"

namespace davud_model::console {

// The three-position sheen stage of the Zenk6 model.
enum class Sheen : std::uint8_t { Off, Low, High };

struct Zenk6 {
  bool eq = false;
  float lf_db = 0.0F;
  std::uint8_t lf_freq = 1;  // step: 35, 60, 100, 220 Hz
  bool lf_peak = false;
  float mf_db = 0.0F;
  std::uint8_t mf_freq = 2;  // step: 220, 400, 900 Hz, 1.8, 3.5, 7.5 kHz
  bool mf_hi_q = false;
  float hf_db = 0.0F;
  bool hf_16k = false;  // the high band at 16 kHz instead of 8 kHz
  bool hf_peak = false;
  bool comp = false;
  float threshold_dbu = 0.0F;
  float ratio = 3.0F;
  float gain_db = 0.0F;
  float attack_ms = 30.0F;
  float release_ms = 300.0F;
  float blend = 1.0F;
  bool feedback = false;  // the detector listens to the section's output
  bool fast = false;      // a fast detector beside the main one
  bool link = true;       // every channel gets the same gain reduction
  Sheen sheen = Sheen::Off;
  float amount = 5.0F;
  float output_db = 0.0F;

  // Numbers compare numerically: NaN never equals, -0 equals 0.
  friend bool operator==(const Zenk6&, const Zenk6&) = default;
};

struct Coriel {
  bool eq = false;
  bool black = false;  // the black voicing: ±18 dB bands, free mid Q
  float hf_db = 0.0F;
  float hf_hz = 8000.0F;
  bool hf_bell = false;
  float hmf_db = 0.0F;
  float hmf_hz = 2500.0F;
  float hmf_q = 1.0F;
  float lmf_db = 0.0F;
  float lmf_hz = 600.0F;
  float lmf_q = 1.0F;
  float lf_db = 0.0F;
  float lf_hz = 100.0F;
  bool lf_bell = false;
  float hpf_hz = 16.0F;
  float lpf_hz = 22000.0F;
  bool eq_pre_dyn = false;  // the equaliser before the dynamics section
  bool comp = false;
  float ratio = 4.0F;
  float threshold_db = 0.0F;
  float release_ms = 300.0F;
  bool fast = false;
  bool link = true;
  float output_db = 0.0F;

  friend bool operator==(const Coriel&, const Coriel&) = default;
};

}  // namespace davud_model::console

// "Off", "Low", "High".
template <>
struct davud_json::Codec<davud_model::console::Sheen> {
  static void write(Writer& out, const davud_model::console::Sheen& value);
  static Result<davud_model::console::Sheen> read(Reader& in);
};

// Every field under its own name, always. Reading: every key optional
// (defaults above), values taken as they are, or an array of the fields.
template <>
struct davud_json::Codec<davud_model::console::Zenk6> {
  static void write(Writer& out, const davud_model::console::Zenk6& value);
  static Result<davud_model::console::Zenk6> read(Reader& in);
};

template <>
struct davud_json::Codec<davud_model::console::Coriel> {
  static void write(Writer& out, const davud_model::console::Coriel& value);
  static Result<davud_model::console::Coriel> read(Reader& in);
};
