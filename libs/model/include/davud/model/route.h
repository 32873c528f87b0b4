#pragma once
// Signal routing: where a strip takes its input and sends its output, where
// a send goes, the session's mix buses and its named hardware output paths.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "davud/json/codec.h"
#include "davud/model/channel_format.h"
#include "davud/model/ids.h"

namespace davud_model::mixer {

struct Route {
  struct None {  // not connected: a strip's default input
    friend bool operator==(const None&, const None&) = default;
  };
  struct Main {  // the main mix: a strip's default output
    friend bool operator==(const Main&, const Main&) = default;
  };
  struct Bus {
    BusId id;
    friend bool operator==(const Bus&, const Bus&) = default;
  };
  // For an output, the name of one of the session's output paths; for an
  // input, "In " and a 1-based device channel or range ("In 3", "In 3-4").
  struct Hardware {
    std::string name;
    friend bool operator==(const Hardware&, const Hardware&) = default;
  };

  std::variant<None, Main, Bus, Hardware> target;

  // The 0-based device input channel that each of `count` track channels
  // reads. Anything but a hardware route with a leading number gives
  // 0 .. count-1; "In 3" feeds channel 2 to every track channel; "In 3-4"
  // (any text after the first number) gives 2, 3, 4, ...
  std::vector<std::uint64_t> input_channels(std::size_t count) const;
  // The same into `out`, one entry per track channel, without allocating
  // (the render path maps its inputs with it).
  void fill_input_channels(std::span<std::uint64_t> out) const noexcept;

  friend bool operator==(const Route&, const Route&) = default;
};

// One of the session's internal mix buses.
struct Bus {
  BusId id;
  std::string name;
  ChannelFormat format;

  friend bool operator==(const Bus&, const Bus&) = default;
};

// A named hardware output path; a new session has "Out 1-2" on channel 0.
struct OutputPath {
  std::string name;
  std::uint16_t first_channel = 0;  // counted from 0
  ChannelFormat format;

  friend bool operator==(const OutputPath&, const OutputPath&) = default;
};

}  // namespace davud_model::mixer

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
