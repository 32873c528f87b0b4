#pragma once

// The error of the box layer and the demuxer.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "davud/media/source.h"

namespace davud_media::isobmff::error {

struct Io {
  source::IoError error;
  bool operator==(const Io&) const = default;
};
struct Truncated {
  std::string_view name;  // a static name of what was being read
  bool operator==(const Truncated&) const = default;
};
struct Invalid {
  std::string message;
  bool operator==(const Invalid&) const = default;
};
struct Unsupported {
  std::string message;
  bool operator==(const Unsupported&) const = default;
};
struct LimitExceeded {
  std::string_view name;
  bool operator==(const LimitExceeded&) const = default;
};
struct NoMoov {
  bool operator==(const NoMoov&) const = default;
};
struct TrackIndex {
  std::uint64_t index = 0;
  bool operator==(const TrackIndex&) const = default;
};
struct SampleIndex {
  std::uint64_t index = 0;
  bool operator==(const SampleIndex&) const = default;
};
struct Muxer {
  std::string message;
  bool operator==(const Muxer&) const = default;
};

struct Error {
  std::variant<Io, Truncated, Invalid, Unsupported, LimitExceeded, NoMoov, TrackIndex, SampleIndex, Muxer> value;

  Error(source::IoError io) : value(Io{std::move(io)}) {}  // NOLINT: an I/O error converts implicitly
  template <class V>
    requires(!std::is_same_v<std::remove_cvref_t<V>, Error> &&
             !std::is_same_v<std::remove_cvref_t<V>, source::IoError>)
  Error(V&& variant) : value(std::forward<V>(variant)) {}  // NOLINT

  template <class V>
  bool is() const {
    return std::holds_alternative<V>(value);
  }
  std::string to_string() const;
  bool operator==(const Error&) const = default;
};

// An `Invalid` failure with a copy of the message.
Error invalid(std::string_view message);

}  // namespace davud_media::isobmff::error
