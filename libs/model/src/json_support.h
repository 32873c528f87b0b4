#pragma once
// Small helpers shared by the JSON forms of the model's records.

#include <cmath>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/json/codec.h"
#include "davud/json/record.h"

namespace davud_model::detail {

using davud_json::Reader;
using davud_json::Result;
using davud_json::Writer;

// JSON has no text for a non-finite number, and the readers refuse null where
// a number belongs: such a value is written as its field's default instead.
inline double finite_or(double value, double fallback) { return std::isfinite(value) ? value : fallback; }
inline float finite_or(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

// A pair as a two-element array.
template <class A, class B>
void write_pair(Writer& out, const A& first, const B& second) {
  out.begin_array();
  davud_json::Codec<A>::write(out, first);
  davud_json::Codec<B>::write(out, second);
  out.end_array();
}

// A two-element array; any other length fails against "a tuple of size 2".
template <class A, class B>
Result<std::pair<A, B>> read_pair(Reader& in) {
  constexpr std::string_view kExpecting = "a tuple of size 2";
  if (auto begin = in.begin_array(kExpecting); !begin) return std::unexpected(std::move(begin.error()));
  std::pair<A, B> out{};
  auto more = in.next_element();
  if (!more) return std::unexpected(std::move(more.error()));
  if (!*more) return std::unexpected(in.fail(davud_json::invalid_length(0, kExpecting)));
  if (auto r = davud_json::read_into(in, out.first); !r) return std::unexpected(std::move(r.error()));
  more = in.next_element();
  if (!more) return std::unexpected(std::move(more.error()));
  if (!*more) return std::unexpected(in.fail(davud_json::invalid_length(1, kExpecting)));
  if (auto r = davud_json::read_into(in, out.second); !r) return std::unexpected(std::move(r.error()));
  more = in.next_element();
  if (!more) return std::unexpected(std::move(more.error()));
  if (*more) return std::unexpected(davud_json::detail::array_too_long(in, 2, "fewer elements in array"));
  return out;
}

template <class A, class B>
void write_pairs(Writer& out, const std::vector<std::pair<A, B>>& pairs) {
  out.begin_array();
  for (const auto& [first, second] : pairs) write_pair(out, first, second);
  out.end_array();
}

template <class A, class B>
Result<std::vector<std::pair<A, B>>> read_pairs(Reader& in) {
  std::vector<std::pair<A, B>> out;
  if (auto begin = in.begin_array(); !begin) return std::unexpected(std::move(begin.error()));
  for (;;) {
    auto more = in.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return out;
    auto pair = read_pair<A, B>(in);
    if (!pair) return std::unexpected(std::move(pair.error()));
    out.push_back(std::move(*pair));
  }
}

// A mapped field kept as a list of pairs (mapping.h's `as<PairList<A, B>>`).
template <class A, class B>
struct PairList {
  static void write(Writer& out, const std::vector<std::pair<A, B>>& pairs) { write_pairs(out, pairs); }
  static Result<std::vector<std::pair<A, B>>> read(Reader& in) { return read_pairs<A, B>(in); }
};

// Reads a variant without data by its names into an enum whose values follow
// the order of `names`.
template <class E>
Result<void> read_enum(Reader& in, std::span<const std::string_view> names, E& out) {
  auto index = davud_json::read_unit_variant(in, names);
  if (!index) return std::unexpected(std::move(index.error()));
  out = static_cast<E>(*index);
  return {};
}

}  // namespace davud_model::detail
