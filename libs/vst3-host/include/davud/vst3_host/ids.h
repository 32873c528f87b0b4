#pragma once
// "vst3:" plug-in ids and the byte order of class ids.
//
// A class id is 16 bytes. Its text is 32 hexadecimal digits read two per byte
// from left to right. On this platform the VST3 interfaces pass class ids in
// that same order (the interfaces are not COM-compatible here), so the
// reordering between text and interface order is the identity.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace davud_vst3_host {

using ClassId = std::array<std::uint8_t, 16>;

inline constexpr std::string_view kIdPrefix = "vst3:";

// The class id of "vst3:" and exactly 32 hexadecimal digits (either case), in
// interface order; nothing for any other text.
std::optional<ClassId> parse_id(std::string_view id);

// The reordering between interface order and text order (its own inverse).
ClassId canonical_cid(const ClassId& cid);

}  // namespace davud_vst3_host
