/*
 * Parses Audio Unit ids and turns away requests to create or drive such units. An id is read left
 * to right: parse_id takes the prefix, then calls parse_field three times, each call handing back
 * the text it did not consume. create uses that parse only to decide whether to log before it
 * returns null. Nothing is kept between calls.
 */
#include "davud/au_host/lib.h"

#include <spdlog/spdlog.h>

#include <type_traits>

namespace davud_au_host {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::uint32_t kEffect = 0x61756678;       // aufx
constexpr std::uint32_t kMusicEffect = 0x61756D66;  // aumf
constexpr std::uint32_t kInstrument = 0x61756D75;   // aumu

}  // namespace

std::string AuError::display() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        // Each alternative of the variant needs its own branch here, or the lambda would reach its
        // end without returning a string.
        if constexpr (std::is_same_v<E, NotFound>) return "no Audio Unit `" + e.id + "`";
        if constexpr (std::is_same_v<E, Create>) return "cannot create Audio Unit `" + e.id + "`: " + e.reason;
        if constexpr (std::is_same_v<E, Processing>) return "Audio Unit processing: " + e.message;
        if constexpr (std::is_same_v<E, Unsupported>) return "Audio Units are not supported on this platform";
      },
      value);
}

std::optional<std::pair<std::uint32_t, std::string_view>> parse_field(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // A length of exactly 9 is accepted first, so text[9] is read only when a tenth character
  // exists.
  if (text.front() == '#' && text.size() >= 9 && (text.size() == 9 || text[9] == ':')) {
    std::uint32_t value = 0;
    bool hex = true;
    for (std::size_t i = 1; i < 9 && hex; ++i) {
      const int digit = hex_digit(text[i]);
      hex = digit >= 0;
      value = (value << 4) | static_cast<std::uint32_t>(digit < 0 ? 0 : digit);
    }
    // A failed digit is no error yet: "#" is printable, so "#6175667x" falls through and reads as
    // "#617", leaving "5667x".
    if (hex) return std::pair{value, text.substr(9)};
  }
  if (text.size() < 4) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c > 0x7E) return std::nullopt;
    value = (value << 8) | c;
  }
  return std::pair{value, text.substr(4)};
}

std::optional<AuId> parse_id(std::string_view id) {
  if (!id.starts_with("au:")) return std::nullopt;
  std::string_view rest = id.substr(3);
  std::uint32_t fields[3];
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (!rest.starts_with(':')) return std::nullopt;
      rest.remove_prefix(1);
    }
    const auto field = parse_field(rest);
    if (!field) return std::nullopt;
    fields[i] = field->first;
    rest = field->second;
  }
  if (!rest.empty()) return std::nullopt;
  // Numbers are compared, not spelling, so "#61756678" passes as aufx does.
  if (fields[0] != kEffect && fields[0] != kMusicEffect && fields[0] != kInstrument) {
    return std::nullopt;
  }
  return AuId{fields[0], fields[1], fields[2]};
}

std::unique_ptr<davud_dsp::Plugin> create(std::string_view id) {
  // Ids of other formats end here without a log line.
  if (!parse_id(id)) return nullptr;
  spdlog::warn("[davud_au_host] {}", AuError{AuError::Unsupported{}}.display());
  return nullptr;
}

void set_transport_key(std::function<void()> handler) { handler = nullptr; }

}  // namespace davud_au_host
