#pragma once
// The numbering scheme of clips made by cutting: a base name, a fixed run of
// zeros, a counting number and a suffix ("Take" + "00" + 7 + "-vox" gives
// "Take007-vox"), and the naming of the audio clips left in a stripped range.

#include <cstdint>
#include <string>

#include "davud/model/auto_name.h"
#include "davud/model/ids.h"
#include "davud/model/session.h"

namespace davud_engine::io::strip {

struct StripNames {
  std::string name;
  std::string suffix;
  std::uint64_t number = 0;  // the number of name 0
  std::uint64_t zeros = 0;   // "0" characters between the base name and the number

  static StripNames from(const davud_model::session::AutoName& scheme);
  // name, the zeros, number + n (stopping at the largest value), suffix.
  std::string clip_name(std::uint64_t n) const;

  friend bool operator==(const StripNames&, const StripNames&) = default;
};

// The zero run is written at most this long: a clip name never holds more.
inline constexpr std::uint64_t kMaxNameZeros = 256;

// Names the audio clips lying wholly inside the bounded range, in (start, id)
// order, clip_name(first), clip_name(first + 1), ...; answers how many.
std::uint64_t name_stripped_clips(davud_model::session::Session& session, davud_model::TrackId track,
                                  std::int64_t start, std::int64_t end, const StripNames& names, std::uint64_t first);

}  // namespace davud_engine::io::strip
