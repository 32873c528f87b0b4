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

// FNV-1a (64-bit) over bytes, seeded by the parent id, with a final mix so
// that the low half depends on every byte and every bit of the parent: the
// low half is the id ImGui is handed. Neither half of an id made here is 0:
// 0 means "no id", and an id whose high half is 0 is one ImGui made itself.
inline Id hash_bytes(Id seed, const void* data, std::size_t size) {
  std::uint64_t h = 14695981039346656037ULL ^ seed;
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    h ^= bytes[i];
    h *= 1099511628211ULL;
  }
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  h ^= h >> 33;
  if ((h & 0xFFFFFFFFULL) == 0) h |= 1;
  if ((h >> 32) == 0) h |= 1ULL << 32;
  return h;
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
