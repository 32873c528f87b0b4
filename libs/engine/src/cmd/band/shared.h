/*
 * Reads optional command arguments from JSON and writes name lists back. The readers treat a
 * missing key, a wrong type and arguments that are no object alike: they return none, and the
 * caller picks a default with value_or or reports an error. A caller that must tell a missing key
 * from a wrong type has to look at the JSON itself, as bar_of does.
 */
#pragma once
// Parameter readers of the band family.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace davud_engine::cmd::band::shared {

// A JSON integer that is not negative (JSON itself has no other unsigned kind).
inline std::optional<std::uint64_t> count(const nlohmann::ordered_json& params, const char* key) {
  if (!params.is_object()) return std::nullopt;
  auto it = params.find(key);
  if (it == params.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  // Numbers built from signed C++ integers are stored as signed even when positive, so 5 can
  // arrive here; -1 gives none.
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return std::nullopt;
}

inline std::optional<double> finite(const nlohmann::ordered_json& params, const char* key) {
  if (!params.is_object()) return std::nullopt;
  auto it = params.find(key);
  if (it == params.end() || !it->is_number()) return std::nullopt;
  double v = it->get<double>();
  return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

inline std::optional<std::string> text(const nlohmann::ordered_json& params, const char* key) {
  if (!params.is_object()) return std::nullopt;
  auto it = params.find(key);
  if (it == params.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// There is no conversion: 1 or a text gives none, not true.
inline std::optional<bool> flag(const nlohmann::ordered_json& params, const char* key) {
  if (!params.is_object()) return std::nullopt;
  auto it = params.find(key);
  if (it == params.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

// Characters (Unicode scalar values) of UTF-8 text.
inline std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  // Continuation bytes have the form 10xxxxxx and are skipped, so a two-byte é counts once.
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

inline nlohmann::ordered_json names(const std::vector<std::string>& list) {
  // Starts as an array so that an empty list gives [] and not null.
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& n : list) out.push_back(n);
  return out;
}

}  // namespace davud_engine::cmd::band::shared
