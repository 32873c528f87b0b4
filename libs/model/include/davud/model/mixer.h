#pragma once
// A track's channel strip: fader level, input trim, pan, the switches,
// input and output routing, ten insert and ten send slots, the automation
// mode, the VCA assignment, an optional surround panner, the console
// settings and an optional curve equalizer. Plain data inside the session
// snapshot; commands change it, the mixing engine reads it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "davud/json/codec.h"
#include "davud/model/automation_param.h"
#include "davud/model/channel_format.h"
#include "davud/model/console.h"
#include "davud/model/ids.h"
#include "davud/model/insert.h"
#include "davud/model/route.h"
#include "davud/model/send.h"
#include "davud/model/surround.h"

namespace davud_model::mixer {

inline constexpr float kMinVolumeDb = -144.0F;
inline constexpr float kMaxVolumeDb = 12.0F;
inline constexpr float kMaxTrimDb = 24.0F;

struct Mixer {
  float volume_db = 0.0F;  // -144 (silence) to +12 after repair
  // One position per panned channel: [centre] for mono, [left, right] for
  // stereo, none for wider formats (they pan through `surround`).
  std::vector<float> pan;
  bool mute = false;
  bool solo = false;
  bool solo_safe = false;      // not silenced when other strips are soloed
  bool record_arm = false;     // live switch: never written, read as false
  bool input_monitor = false;  // live switch: never written, read as false
  bool phase_invert = false;
  Route input{Route::None{}};
  Route output{Route::Main{}};
  std::vector<std::optional<Insert>> inserts = std::vector<std::optional<Insert>>(kInsertSlots);
  std::vector<std::optional<SendSlot>> sends = std::vector<std::optional<SendSlot>>(kSendSlots);
  automation::AutomationMode automation_mode = automation::AutomationMode::Read;
  float trim_db = 0.0F;             // -144 to +24 after repair
  std::optional<std::uint64_t> vca;  // the id of the VCA master track
  std::optional<SurroundPan> surround;
  console::Channel channel;
  std::optional<Insert> curve_eq;   // the "eq_7band" beside the ten slots

  // The defaults for a track of that format: pan by format, input none,
  // output main, ten empty insert and send slots, mode Read.
  static Mixer create(ChannelFormat format);
  // The pan a new strip of that format gets: [0] for mono, [-1, 1] for
  // stereo, empty otherwise. Changing a track's format replaces only its pan.
  static std::vector<float> default_pan(ChannelFormat format);

  // Takes a stored snapshot strip's mix settings (levels, pans, switches,
  // slots, surround, console, curve equalizer); keeps this strip's routing,
  // VCA, automation mode and live switches. Slot lists are taken as they are.
  void recall(const Mixer& snapshot);

  // The strip's own present value of an automatable parameter, or none when
  // it has no such parameter. Automation lanes and the mode are not looked at.
  std::optional<float> automated_value(const automation::AutoParam& param) const;

  // The repair after loading: levels, pans and console settings finite and
  // in range, exactly ten insert and ten send slots, sends and surround
  // panners repaired. Switches, routes, mode, VCA and inserts are kept.
  void sanitize();

  // Setters for writers: a value that is not finite is refused (false,
  // nothing changes); any other is limited to the range the repair keeps, so
  // a saved session never holds a level or pan it cannot read back.
  bool set_volume_db(float db) noexcept;
  bool set_trim_db(float db) noexcept;
  // False as well when the strip has no pan position `index`.
  bool set_pan(std::size_t index, float position) noexcept;

  // All eighteen fields, the live switches included; floats numerically
  // (a NaN never equals, -0 equals 0).
  friend bool operator==(const Mixer&, const Mixer&) = default;
};

}  // namespace davud_model::mixer

// Keys in order: "volume_db", "pan", "mute", "solo", "solo_safe",
// "phase_invert", "input", "output", "inserts", "sends", "automation_mode",
// "trim_db", "vca", "surround", then "channel" when not default and
// "curve_eq" when present. A level or pan that is not finite is written as
// the value the repair gives it (0.0). Reading: an object, or an array of at
// most sixteen values of which the first eleven are required.
template <>
struct davud_json::Codec<davud_model::mixer::Mixer> {
  static void write(Writer& out, const davud_model::mixer::Mixer& value);
  static Result<davud_model::mixer::Mixer> read(Reader& in);
};
