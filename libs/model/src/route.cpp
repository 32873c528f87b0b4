/*
 * Works out which input channels a route stands for from the name of its hardware input, and gives
 * routes, buses and output paths their JSON forms. Reading a name cannot fail: a route without a
 * hardware target, or a name without a leading number, gives channels 0, 1, 2 and so on. A route
 * is stored as a named variant, the other two as mapped fields.
 */
#include "davud/model/route.h"

#include <array>
#include <limits>
#include <optional>
#include <string_view>

#include "davud/json/mapping.h"

namespace davud_model::mixer {
namespace {

// The first piece of a hardware input name: an unsigned decimal with an
// optional "+", fitting in 64 bits.
std::optional<std::uint64_t> leading_number(std::string_view piece) {
  // One sign at most is taken off, so "++3" is refused, and a "+" alone leaves nothing and is
  // refused too.
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication, which could wrap. With 1844674407370955161 read so far, a
    // 5 still fits and gives the largest 64-bit value, while a 6 is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

bool is_separator(char c) { return c == '-' || c == ' '; }

// The next non-empty piece of `text` from `at`, split at "-" and " ".
std::string_view next_piece(std::string_view text, std::size_t& at) {
  while (at < text.size() && is_separator(text[at])) ++at;
  const std::size_t begin = at;
  while (at < text.size() && !is_separator(text[at])) ++at;
  // The position is left behind the piece, so the next call goes on from there; at the end of the
  // text the piece is empty.
  return text.substr(begin, at - begin);
}

}  // namespace

void Route::fill_input_channels(std::span<std::uint64_t> out) const noexcept {
  const auto identity = [&] {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = i;
  };
  const auto* hardware = std::get_if<Hardware>(&target);
  if (hardware == nullptr) return identity();
  // Every leading "In " is removed, so "In 3" and "3" name the same channel.
  std::string_view rest = hardware->name;
  while (rest.starts_with("In ")) rest.remove_prefix(3);
  std::size_t at = 0;
  const std::string_view first = next_piece(rest, at);
  if (first.empty()) return identity();
  const auto number = leading_number(first);
  if (!number) return identity();
  // Names count channels from 1 and the result counts from 0, so "In 3" starts at 2. A 0 in the
  // name is taken as the first channel instead of wrapping.
  const std::uint64_t start = *number == 0 ? 0 : *number - 1;
  // A second piece of whatever content makes the name a range, and its value is not used: the size
  // of the output decides how far the range runs. "In 3-4" with two outputs gives 2 and 3, while
  // "In 3" gives 2 and 2.
  const bool range = !next_piece(rest, at).empty();
  constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Comparing with kLast - i finds an overflow without causing one; such channels stay at the
    // largest value.
    out[i] = !range ? start : (start > kLast - i ? kLast : start + i);
  }
}

std::vector<std::uint64_t> Route::input_channels(std::size_t count) const {
  std::vector<std::uint64_t> out(count);
  fill_input_channels(out);
  return out;
}

}  // namespace davud_model::mixer

namespace davud_json {

using davud_model::mixer::Bus;
using davud_model::mixer::OutputPath;
using davud_model::mixer::Route;

namespace route_json {

// The position in this table is the index that read() below tests, so the order matters there. The
// names have to match those that write() uses.
constexpr std::array<Variant, 4> kRouteVariants = {{
    {"None", VariantShape::Unit},
    {"Main", VariantShape::Unit},
    {"Bus", VariantShape::Newtype},
    {"Hardware", VariantShape::Newtype},
}};

}  // namespace route_json

template <>
struct Mapping<Bus> {
  static constexpr std::string_view expecting = "struct Bus";
  static void map(auto& io, auto& bus) {
    io.required("id", bus.id);
    io.required("name", bus.name);
    io.required("format", bus.format);
  }
};

template <>
struct Mapping<OutputPath> {
  static constexpr std::string_view expecting = "struct OutputPath";
  static void map(auto& io, auto& path) {
    io.required("name", path.name);
    io.required("first_channel", path.first_channel);
    io.required("format", path.format);
  }
};

void Codec<Route>::write(Writer& out, const Route& route) {
  if (std::holds_alternative<Route::None>(route.target)) {
    write_unit_variant(out, "None");
  } else if (std::holds_alternative<Route::Main>(route.target)) {
    write_unit_variant(out, "Main");
  } else if (const auto* bus = std::get_if<Route::Bus>(&route.target)) {
    write_variant(out, "Bus", [&](Writer& w) { write_json(w, bus->id); });
  } else {
    // A new kind of target would end up in this branch and make std::get throw, so it needs a
    // branch of its own above.
    const auto& hardware = std::get<Route::Hardware>(route.target);
    write_variant(out, "Hardware", [&](Writer& w) { w.string(hardware.name); });
  }
}

Result<Route> Codec<Route>::read(Reader& in) {
  Route route;
  auto index = read_variant(in, route_json::kRouteVariants, [&](std::size_t variant, Reader& r) -> Result<void> {
    // Only Bus and Hardware carry a value, so an index other than 2 is read as Hardware here. None
    // and Main are set below from the returned index.
    if (variant == 2) {
      Route::Bus bus;
      auto done = read_into(r, bus.id);
      // The target is set before the result is looked at, which does no harm: on an error the
      // whole route is discarded.
      route.target = bus;
      return done;
    }
    Route::Hardware hardware;
    auto done = read_into(r, hardware.name);
    route.target = std::move(hardware);
    return done;
  });
  if (!index) return std::unexpected(std::move(index.error()));
  if (*index == 0) route.target = Route::None{};
  if (*index == 1) route.target = Route::Main{};
  return route;
}

void Codec<Bus>::write(Writer& out, const Bus& bus) { write_mapped(out, bus); }

Result<Bus> Codec<Bus>::read(Reader& in) { return read_mapped<Bus>(in); }

void Codec<OutputPath>::write(Writer& out, const OutputPath& path) { write_mapped(out, path); }

Result<OutputPath> Codec<OutputPath>::read(Reader& in) { return read_mapped<OutputPath>(in); }

}  // namespace davud_json
