#pragma once
// Audio Unit ids. Audio Units do not exist on this platform: their ids are
// recognised so that sessions made elsewhere name them, but no processor is
// ever made for one.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "davud/dsp/plugin.h"

namespace davud_au_host {

struct AuError {
  struct NotFound {
    std::string id;
  };
  struct Create {
    std::string id;
    std::string reason;
  };
  struct Processing {
    std::string message;
  };
  struct Unsupported {};
  std::variant<NotFound, Create, Processing, Unsupported> value;

  std::string display() const;
};

struct AuId {
  std::uint32_t type = 0;
  std::uint32_t subtype = 0;
  std::uint32_t manufacturer = 0;
  friend bool operator==(const AuId&, const AuId&) = default;
};

// One field at the start of the text: "#" and 8 hexadecimal digits (ending the
// text or followed by ":"), else 4 printable ASCII characters read big-endian.
std::optional<std::pair<std::uint32_t, std::string_view>> parse_field(std::string_view text);
// "au:" type ":" subtype ":" manufacturer, the type one of aufx, aumf, aumu.
std::optional<AuId> parse_id(std::string_view id);

// Nothing, always: a valid id logs that Audio Units are not supported here.
std::unique_ptr<davud_dsp::Plugin> create(std::string_view id);

// Takes a key handler and releases it at once.
void set_transport_key(std::function<void()> handler);

}  // namespace davud_au_host
