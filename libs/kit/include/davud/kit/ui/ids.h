#pragma once
// Widget ids hashed from a parent id, a salt text and a value, so that an
// element keeps its id (and with it its focus and drag) while its place is
// unchanged.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "davud/kit/ui/memory.h"

namespace davud_kit::ui {

// FNV-1a over bytes, seeded by the parent id; never 0 (0 means "no id").
inline Id hash_bytes(Id seed, const void* data, std::size_t size) {
  std::uint32_t h = 2166136261U ^ seed;
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    h ^= bytes[i];
    h *= 16777619U;
  }
  return h == 0 ? 1 : h;
}

inline Id derive(Id parent, std::string_view salt) { return hash_bytes(parent, salt.data(), salt.size()); }

inline Id mix(Id id, const std::vector<bool>& path) {
  std::vector<unsigned char> bytes(path.begin(), path.end());
  bytes.push_back(0xFF);
  return hash_bytes(id, bytes.data(), bytes.size());
}

template <class T>
Id mix(Id id, const T& value) {
  const std::size_t h = std::hash<T>{}(value);
  return hash_bytes(id, &h, sizeof h);
}

// The area id combined with a salt and values.
template <class... T>
Id derive(Id parent, std::string_view salt, const T&... values) {
  Id id = derive(parent, salt);
  ((id = mix(id, values)), ...);
  return id;
}

}  // namespace davud_kit::ui
