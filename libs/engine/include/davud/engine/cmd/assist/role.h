#pragma once
// The instrument a track carries, recognised from the words of its name in
// English, Portuguese and Spanish.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace davud_engine::cmd::assist {

struct Role {
  enum Value : std::uint8_t {
    LeadVocal,
    BackingVocals,
    Kick,
    Snare,
    Cymbals,
    Drums,
    Bass,
    Guitar,
    Keys,
    Pad,
    Lead,
    Effects,
    Other,
  };
  static constexpr std::size_t kCount = 13;

  Value value = Other;

  // The role of a track named `name`; never fails (other when nothing matches).
  static Role of(std::string_view name);
  // "lead vocal", "backing vocals", ... as the reports write it.
  std::string_view name() const noexcept;
  std::size_t index() const noexcept { return value; }

  friend bool operator==(Role, Role) = default;
};

}  // namespace davud_engine::cmd::assist
