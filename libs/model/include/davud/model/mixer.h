#pragma once
// Channel formats, routes, the session's buses and output paths, a track's
// channel strip and stored console snapshots. The strip holds what the
// session document reads and repairs; sends, panners and console settings
// join it with the mixer model.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "davud/json/codec.h"
#include "davud/model/ids.h"

namespace davud_model::mixer {

// A channel layout: a kind and, for Ambisonics, an order from 1 to 7.
struct ChannelFormat {
  enum class Kind : std::uint8_t {
    Mono, Stereo, Lcr, Quad, Lcrs, Surround50, Surround51, Surround60, Surround61,
    Front70, Front71, Surround70, Surround71, Spatial702, Spatial712, Spatial502, Spatial512,
    Spatial504, Spatial514, Spatial704, Spatial714, Spatial706, Spatial716, Spatial904,
    Spatial914, Spatial906, Spatial916, Ambisonics,
  };

  Kind kind = Kind::Stereo;
  std::uint8_t order = 0;  // Ambisonics only

  static constexpr ChannelFormat mono() noexcept { return {Kind::Mono, 0}; }
  static constexpr ChannelFormat stereo() noexcept { return {Kind::Stereo, 0}; }
  static constexpr ChannelFormat ambisonics(std::uint8_t order) noexcept { return {Kind::Ambisonics, order}; }

  // The name of a fixed layout ("Surround51"); "Ambisonics" for the variable one.
  std::string_view kind_name() const noexcept;

  // Same kind, and for Ambisonics the same order.
  friend bool operator==(const ChannelFormat& a, const ChannelFormat& b) noexcept {
    return a.kind == b.kind && (a.kind != Kind::Ambisonics || a.order == b.order);
  }
};

// Where a strip's input or output (or a send) connects.
struct Route {
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  struct Main {
    friend bool operator==(const Main&, const Main&) = default;
  };
  struct Bus {
    BusId id;
    friend bool operator==(const Bus&, const Bus&) = default;
  };
  struct Hardware {
    std::string name;
    friend bool operator==(const Hardware&, const Hardware&) = default;
  };

  std::variant<None, Main, Bus, Hardware> target;

  friend bool operator==(const Route&, const Route&) = default;
};

struct Bus {
  BusId id;
  std::string name;
  ChannelFormat format;

  friend bool operator==(const Bus&, const Bus&) = default;
};

// A named hardware output path; the session's first one is the main output.
struct OutputPath {
  std::string name;
  std::uint16_t first_channel = 0;  // counted from 0
  ChannelFormat format;

  friend bool operator==(const OutputPath&, const OutputPath&) = default;
};

// One processor of a strip, or a track's instrument.
struct Insert {
  std::string plugin;                   // processor id: "eq_7band", "vst3:...", "clap:..."
  std::map<std::string, float> params;  // by parameter id; every value finite
  bool bypass = false;
  bool active = true;
  std::string preset;
  std::optional<std::string> state;     // a hosted plug-in's state, Base64
  std::optional<SourceId> sample;       // the source a sampler plays
  std::optional<TrackId> key;           // the track feeding the side-chain

  // Active, not bypassed, preset "<factory default>", no parameters, no state.
  static Insert create(std::string plugin);

  friend bool operator==(const Insert&, const Insert&) = default;
};

inline constexpr std::size_t kInsertSlots = 10;
inline constexpr float kMinVolumeDb = -144.0F;
inline constexpr float kMaxVolumeDb = 12.0F;

// A track's channel strip.
struct Mixer {
  float volume_db = 0.0F;
  std::vector<float> pan;  // one per panned channel: [0] for mono, [-1, 1] for stereo
  bool mute = false;
  bool solo = false;
  Route input{Route::None{}};
  Route output{Route::Main{}};
  std::vector<std::optional<Insert>> inserts = std::vector<std::optional<Insert>>(kInsertSlots);

  // The defaults for a track of that format: input none, output main, ten
  // empty insert slots, pan by format.
  static Mixer create(ChannelFormat format);

  // Levels and pans finite and in range, exactly ten insert slots.
  void sanitize();

  friend bool operator==(const Mixer&, const Mixer&) = default;
};

// A stored console snapshot: one strip per track.
struct MixSnapshot {
  std::string name;
  std::vector<std::pair<TrackId, Mixer>> tracks;

  friend bool operator==(const MixSnapshot&, const MixSnapshot&) = default;
};

}  // namespace davud_model::mixer

// A fixed layout is its name ("Stereo"), Ambisonics the object {"Ambisonics": 3}.
template <>
struct davud_json::Codec<davud_model::mixer::ChannelFormat> {
  static void write(Writer& out, const davud_model::mixer::ChannelFormat& value);
  static Result<davud_model::mixer::ChannelFormat> read(Reader& in);
};

// "None", "Main", {"Bus": 12}, {"Hardware": "Out 1-2"}.
template <>
struct davud_json::Codec<davud_model::mixer::Route> {
  static void write(Writer& out, const davud_model::mixer::Route& value);
  static Result<davud_model::mixer::Route> read(Reader& in);
};

template <>
struct davud_json::Codec<davud_model::mixer::Bus> {
  static void write(Writer& out, const davud_model::mixer::Bus& value);
  static Result<davud_model::mixer::Bus> read(Reader& in);
};

template <>
struct davud_json::Codec<davud_model::mixer::OutputPath> {
  static void write(Writer& out, const davud_model::mixer::OutputPath& value);
  static Result<davud_model::mixer::OutputPath> read(Reader& in);
};

// Parameters that are not finite are left out of the text.
template <>
struct davud_json::Codec<davud_model::mixer::Insert> {
  static void write(Writer& out, const davud_model::mixer::Insert& value);
  static Result<davud_model::mixer::Insert> read(Reader& in);
};

// Levels and pans that are not finite are written as 0.0.
template <>
struct davud_json::Codec<davud_model::mixer::Mixer> {
  static void write(Writer& out, const davud_model::mixer::Mixer& value);
  static Result<davud_model::mixer::Mixer> read(Reader& in);
};

template <>
struct davud_json::Codec<davud_model::mixer::MixSnapshot> {
  static void write(Writer& out, const davud_model::mixer::MixSnapshot& value);
  static Result<davud_model::mixer::MixSnapshot> read(Reader& in);
};
