#pragma once
// Channel layouts of tracks, buses and outputs: mono, stereo, the surround
// and immersive speaker layouts up to 9.1.6, and Ambisonics of order 1 to 7.
// Each layout knows its speakers in channel order, its channel count, its
// labels and the WAVE_FORMAT_EXTENSIBLE channel mask written into
// multichannel files.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "davud/json/codec.h"

namespace davud_model::mixer {

// One loudspeaker position. Ltf and every speaker after it is overhead.
enum class Speaker : std::uint8_t {
  L, R, C, Lfe, Ls, Rs, Lc, Rc, Cs, Lss, Rss, Lrs, Rrs, Lw, Rw, Ltf, Rtf, Ltm, Rtm, Ltr, Rtr,
};

inline constexpr std::size_t kSpeakerCount = 21;

// The speaker's name ("Lfe"), as diagnostic views show it.
std::string_view speaker_name(Speaker speaker) noexcept;
// The speaker's label on meters ("LFE"); differs from the name only for Lfe.
std::string_view speaker_label(Speaker speaker) noexcept;
// The speaker's WAVE channel-mask bit. Ltm and Rtm give the top-front bits
// here; ChannelFormat::channel_mask drops them where a layout also has Ltf.
std::uint32_t speaker_mask_bit(Speaker speaker) noexcept;
constexpr bool is_height(Speaker speaker) noexcept { return speaker >= Speaker::Ltf; }

// A channel layout: a kind and, for Ambisonics, an order (1 to 7).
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

  // The 34 selectable formats in listing order: the fixed layouts through
  // 7.1.2, Ambisonics of orders 1 to 7, then 5.0.2 through 9.1.6. Lookups by
  // label and by name walk this list and take the first match.
  static const std::array<ChannelFormat, 34> ALL;

  // Display label: "Mono", "5.1", "7.0 Front", "3rd Order Ambisonics".
  std::string_view label() const noexcept;
  // (order + 1)² for Ambisonics.
  std::uint32_t channels() const noexcept;
  // Speakers in channel order; empty for Ambisonics.
  std::span<const Speaker> speakers() const noexcept;
  bool has_height() const noexcept;
  // The OR of the speakers' bits; Ltm and Rtm add theirs only in layouts
  // without Ltf. 0 for Ambisonics.
  std::uint32_t channel_mask() const noexcept;
  // The speaker label of channel `index`; "W", "Y", "Z", "X" for the first
  // four Ambisonics channels; otherwise the one-based channel number.
  std::string channel_label(std::size_t index) const;

  // The variant name of a fixed layout ("Surround51"); "Ambisonics" for the
  // variable one.
  std::string_view kind_name() const noexcept;
  // The format's name: kind_name(), or "Ambisonics(3)".
  std::string name() const;

  // The default layout for a channel count: 0 and 1 Mono, 2 Stereo, 3 LCR,
  // 4 Quad, 5 5.0, 6 5.1, 7 7.0, 8 7.1, anything larger Stereo.
  static ChannelFormat for_channels(std::uint64_t count) noexcept;
  // The format whose label equals the text, trimmed of white space, ignoring
  // ASCII case ("7.1.4", "lcrs", "3rd order ambisonics").
  static std::optional<ChannelFormat> from_id(std::string_view text);

  // Same kind, and for Ambisonics the same order.
  friend constexpr bool operator==(const ChannelFormat& a, const ChannelFormat& b) noexcept {
    return a.kind == b.kind && (a.kind != Kind::Ambisonics || a.order == b.order);
  }
};

inline constexpr std::array<ChannelFormat, 34> ChannelFormat::ALL = {{
    {Kind::Mono, 0},       {Kind::Stereo, 0},     {Kind::Lcr, 0},        {Kind::Quad, 0},
    {Kind::Lcrs, 0},       {Kind::Surround50, 0}, {Kind::Surround51, 0}, {Kind::Surround60, 0},
    {Kind::Surround61, 0}, {Kind::Front70, 0},    {Kind::Front71, 0},    {Kind::Surround70, 0},
    {Kind::Surround71, 0}, {Kind::Spatial702, 0}, {Kind::Spatial712, 0}, {Kind::Ambisonics, 1},
    {Kind::Ambisonics, 2}, {Kind::Ambisonics, 3}, {Kind::Ambisonics, 4}, {Kind::Ambisonics, 5},
    {Kind::Ambisonics, 6}, {Kind::Ambisonics, 7}, {Kind::Spatial502, 0}, {Kind::Spatial512, 0},
    {Kind::Spatial504, 0}, {Kind::Spatial514, 0}, {Kind::Spatial704, 0}, {Kind::Spatial714, 0},
    {Kind::Spatial706, 0}, {Kind::Spatial716, 0}, {Kind::Spatial904, 0}, {Kind::Spatial914, 0},
    {Kind::Spatial906, 0}, {Kind::Spatial916, 0},
}};

}  // namespace davud_model::mixer

// A fixed layout is its name ("Stereo"), Ambisonics the object {"Ambisonics": 3}.
// Reading also takes older spellings that end in a layout's digits
// ("Immersive714", "Wide71") and "Ambisonics(2)".
template <>
struct davud_json::Codec<davud_model::mixer::ChannelFormat> {
  static void write(Writer& out, const davud_model::mixer::ChannelFormat& value);
  static Result<davud_model::mixer::ChannelFormat> read(Reader& in);
};
