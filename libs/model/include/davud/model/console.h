#pragma once
// The console-emulation settings of one channel strip. The default model,
// Kestra, keeps its settings in the record's own fields (equaliser,
// compressor, hiss, drive with a saturation character, and an output stage);
// Zenk6 and Coriel keep theirs in their own records. Every setting is also
// reachable by its parameter name (console_param.h), which is how knobs,
// automation and the console emulations read and write it.

#include <cstdint>
#include <optional>
#include <string_view>

#include "davud/json/codec.h"
#include "davud/model/console_models.h"
#include "davud/model/console_param.h"

namespace davud_model::console {

enum class Desk : std::uint8_t { Kestra, Zenk6, Coriel };

// The colour of the Kestra drive stage's saturation.
enum class Character : std::uint8_t { Even, Air, Body };

struct Channel {
  bool eq = false;
  float low_db = 0.0F;
  float mid_db = 0.0F;
  float high_db = 0.0F;
  bool comp = false;
  float squeeze = 0.35F;      // amount of compression, 0 to 1
  float ratio = 4.0F;
  float attack_ms = 8.0F;
  float release_ms = 160.0F;
  float output_db = 0.0F;
  float blend = 1.0F;         // 1 = fully compressed
  float hiss = 0.0F;          // 0 to 1; its level is hiss_dbfs(hiss)
  // The output stage and the model choice: only the master strip uses them.
  float drive = 0.0F;
  Character character = Character::Even;
  bool limit = false;
  float ceiling_db = -0.3F;
  float width = 1.0F;         // 0 to 2, 1 = unchanged
  bool mono = false;
  Desk desk = Desk::Kestra;
  Zenk6 zenk6;
  Coriel coriel;

  // The value of a parameter by name (switches 0 or 1, choices their index),
  // or none for a name that is not a parameter. Neither get nor set
  // allocates: the render path writes automated values with them.
  std::optional<float> get(std::string_view name) const noexcept;
  // Sets a parameter, limited to its range; false (and no change) for an
  // unknown name or a value that is not finite.
  bool set(std::string_view name, float value) noexcept;

  // Equal to the default channel (numerically: -0 counts as 0, NaN never).
  bool is_default() const noexcept;
  // Every parameter in table order: a missing or non-finite value becomes
  // the default, then each is limited to its range.
  void sanitize() noexcept;

  // The model a parameter belongs to: none for "desk", Zenk6 for its names,
  // Coriel for any name beginning with "cl_", Kestra for everything else.
  static std::optional<Desk> console_of(std::string_view name) noexcept;
  // Whether only the master strip uses the parameter.
  static bool master_only(std::string_view name) noexcept;
  // The parameter's row, or null.
  static const ChannelParam* info(std::string_view name) noexcept;
  // The hiss level in dBFS: -96 at 0 up to -52 at 1.
  static float hiss_dbfs(float hiss) noexcept;

  friend bool operator==(const Channel&, const Channel&) = default;
};

}  // namespace davud_model::console

// "Kestra", "Zenk6", "Coriel".
template <>
struct davud_json::Codec<davud_model::console::Desk> {
  static void write(Writer& out, const davud_model::console::Desk& value);
  static Result<davud_model::console::Desk> read(Reader& in);
};

// "Even", "Air", "Body".
template <>
struct davud_json::Codec<davud_model::console::Character> {
  static void write(Writer& out, const davud_model::console::Character& value);
  static Result<davud_model::console::Character> read(Reader& in);
};

// All 21 keys in declared order. Reading: every key optional, or an array of
// at most 21 values. A float that is not finite is written as its default.
template <>
struct davud_json::Codec<davud_model::console::Channel> {
  static void write(Writer& out, const davud_model::console::Channel& value);
  static Result<davud_model::console::Channel> read(Reader& in);
};
