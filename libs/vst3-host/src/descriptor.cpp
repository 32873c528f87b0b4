/*
 * Converts plug-in descriptors and the lists kept about bundles to and from JSON, and compares
 * paths by their components. Reading is strict: the list readers stop at the first bad item and
 * return its error text, so a caller gets a whole list or none. The descriptor reader takes an
 * object or a positional array, and both forms go through one routine that checks and stores a
 * field by its index. Path equality and the path hash share one splitting routine, so they agree
 * on which spellings are the same path.
 */
#include "davud/vst3_host/descriptor.h"

#include <array>
#include <functional>
#include <optional>
#include <string_view>

namespace davud_vst3_host {

using nlohmann::ordered_json;

namespace {

// The position of a key is its meaning: assign switches on this index and the array form of a
// descriptor is read in this order. Reordering or inserting a key means changing assign, the size
// of `seen` and the element count in the error text too.
constexpr std::array<std::string_view, 10> kKeys = {"id",          "class_id",       "name",     "vendor",        "version",
                                                    "sdk_version", "sub_categories", "category", "is_instrument", "path"};

// Decodes each sequence to its code point, because the byte pattern alone would let overlong forms
// and surrogates through. For C3 A9 the lead byte gives 3 and the next byte makes (3 << 6) | 0x29
// = 0xE9, which is accepted.
bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t point = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      point = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      point = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      point = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte sits at i + extra, so a sequence cut off by the end of the text
    // is refused before the loop below reads it.
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      point = (point << 6) | (d & 0x3F);
    }
    static constexpr std::array<std::uint32_t, 4> kLeast = {0, 0x80, 0x800, 0x10000};
    // kLeast is indexed by the number of continuation bytes and holds the smallest point that
    // needs that many. C0 80 decodes to 0, below 0x80, and is refused.
    if (point < kLeast[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::expected<std::string, std::string> string_field(const ordered_json& value, std::string_view key) {
  if (!value.is_string()) return std::unexpected("invalid type for `" + std::string(key) + "`, expected a string");
  return value.get<std::string>();
}

// On an error `d` may be partly filled, so callers drop it. Indexes 6, 7 and 8 are the fields that
// are not plain strings and return early; the rest share the string check.
std::expected<void, std::string> assign(Vst3Descriptor& d, std::size_t index, const ordered_json& value) {
  const std::string_view key = kKeys[index];
  if (index == 6) {
    if (!value.is_array()) return std::unexpected("invalid type for `sub_categories`, expected a sequence");
    d.sub_categories.clear();
    for (const auto& item : value) {
      auto text = string_field(item, key);
      if (!text) return std::unexpected(text.error());
      d.sub_categories.push_back(std::move(*text));
    }
    return {};
  }
  if (index == 7) {
    if (!value.is_string()) return std::unexpected("invalid type for `category`, expected a string");
    const auto category = davud_dsp::category_from_name(value.get_ref<const std::string&>());
    if (!category) return std::unexpected("unknown variant `" + value.get<std::string>() + "` for `category`");
    d.category = *category;
    return {};
  }
  if (index == 8) {
    if (!value.is_boolean()) return std::unexpected("invalid type for `is_instrument`, expected a boolean");
    d.is_instrument = value.get<bool>();
    return {};
  }
  auto text = string_field(value, key);
  if (!text) return std::unexpected(text.error());
  switch (index) {
    case 0: d.id = std::move(*text); break;
    case 1: d.class_id = std::move(*text); break;
    case 2: d.name = std::move(*text); break;
    case 3: d.vendor = std::move(*text); break;
    case 4: d.version = std::move(*text); break;
    case 5: d.sdk_version = std::move(*text); break;
    // Only index 9, the path, gets here, since 6 to 8 have returned above.
    default: d.path = std::filesystem::path(std::move(*text)); break;
  }
  return {};
}

}  // namespace

// Fails only on the path, whose bytes come from the file system and need not be UTF-8; the JSON
// library by default throws when it dumps such a string.
std::expected<ordered_json, std::string> to_json(const Vst3Descriptor& d) {
  const std::string path = d.path.string();
  if (!valid_utf8(path)) return std::unexpected("path contains invalid UTF-8 characters");
  ordered_json out = ordered_json::object();
  out["id"] = d.id;
  out["class_id"] = d.class_id;
  out["name"] = d.name;
  out["vendor"] = d.vendor;
  out["version"] = d.version;
  out["sdk_version"] = d.sdk_version;
  out["sub_categories"] = d.sub_categories;
  out["category"] = std::string(davud_dsp::category_name(d.category));
  out["is_instrument"] = d.is_instrument;
  out["path"] = path;
  return out;
}

std::expected<Vst3Descriptor, std::string> descriptor_from_json(const ordered_json& value) {
  Vst3Descriptor d;
  if (value.is_array()) {
    // The array form has no names to match, so its length must be exactly that of kKeys; the two
    // checks differ only in their message.
    if (value.size() < kKeys.size()) {
      return std::unexpected("invalid length " + std::to_string(value.size()) +
                             ", expected struct Vst3Descriptor with 10 elements");
    }
    if (value.size() > kKeys.size()) {
      return std::unexpected("invalid length " + std::to_string(value.size()) + ", expected fewer elements in array");
    }
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
      if (auto done = assign(d, i, value[i]); !done) return std::unexpected(done.error());
    }
    return d;
  }
  if (!value.is_object()) return std::unexpected("invalid type, expected struct Vst3Descriptor");
  // An ordered_json object built by a parser keeps duplicate keys only once;
  // the count of matching entries still tells a duplicate when the value was
  // assembled by hand from a list of pairs.
  std::array<bool, 10> seen{};
  for (auto it = value.begin(); it != value.end(); ++it) {
    // A key that matches none of the names is passed over without an error, so extra fields do not
    // make a descriptor unreadable.
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
      if (it.key() != kKeys[i]) continue;
      if (seen[i]) return std::unexpected("duplicate field `" + std::string(kKeys[i]) + "`");
      seen[i] = true;
      if (auto done = assign(d, i, it.value()); !done) return std::unexpected(done.error());
    }
  }
  // No field has a default. This runs after the loop, so a wrongly typed field is reported before
  // a missing one.
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    if (!seen[i]) return std::unexpected("missing field `" + std::string(kKeys[i]) + "`");
  }
  return d;
}

std::expected<std::optional<std::vector<Vst3Descriptor>>, std::string> found_from_json(const ordered_json& value) {
  // Null gives an empty optional, which stays distinct from an empty array, a list with no classes
  // in it; found_to_json writes the same two forms.
  if (value.is_null()) return std::optional<std::vector<Vst3Descriptor>>();
  if (!value.is_array()) return std::unexpected("invalid type, expected a sequence");
  std::vector<Vst3Descriptor> list;
  for (const auto& item : value) {
    auto d = descriptor_from_json(item);
    if (!d) return std::unexpected(d.error());
    list.push_back(std::move(*d));
  }
  return std::optional(std::move(list));
}

std::expected<std::vector<GuardEntry>, std::string> guarded_from_json(const ordered_json& value) {
  if (!value.is_array()) return std::unexpected("invalid type, expected a sequence");
  std::vector<GuardEntry> list;
  for (const auto& item : value) {
    // The size is tested before item[0] and item[1] are touched, so a short entry ends in the
    // error instead of an out-of-range access.
    if (!item.is_array() || item.size() != 2 || !item[0].is_string() || !item[1].is_string()) {
      return std::unexpected("invalid guard entry, expected a path and a reason");
    }
    list.emplace_back(std::filesystem::path(item[0].get<std::string>()), item[1].get<std::string>());
  }
  return list;
}

std::expected<std::vector<std::filesystem::path>, std::string> empty_from_json(const ordered_json& value) {
  if (!value.is_array()) return std::unexpected("invalid type, expected a sequence");
  std::vector<std::filesystem::path> list;
  for (const auto& item : value) {
    if (!item.is_string()) return std::unexpected("invalid type, expected a string");
    list.emplace_back(item.get<std::string>());
  }
  return list;
}

std::expected<ordered_json, std::string> found_to_json(const std::optional<std::vector<Vst3Descriptor>>& found) {
  if (!found) return ordered_json(nullptr);
  ordered_json out = ordered_json::array();
  for (const auto& d : *found) {
    // One descriptor that cannot be written fails the whole list, so a shortened list is never
    // returned as complete.
    auto one = to_json(d);
    if (!one) return std::unexpected(one.error());
    out.push_back(std::move(*one));
  }
  return out;
}

ordered_json guarded_to_json(const std::vector<GuardEntry>& guarded) {
  ordered_json out = ordered_json::array();
  for (const auto& [path, reason] : guarded) out.push_back(ordered_json::array({path.string(), reason}));
  return out;
}

ordered_json empty_to_json(const std::vector<std::filesystem::path>& empty) {
  ordered_json out = ordered_json::array();
  for (const auto& path : empty) out.push_back(path.string());
  return out;
}

// Works on the text alone, without the disk: links are not followed and ".." stays a component.
// "/usr//lib/./a.vst3/" gives "/", "usr", "lib", "a.vst3".
std::vector<std::string> path_components(const std::filesystem::path& path) {
  const std::string text = path.string();
  std::vector<std::string> parts;
  // The leading "/" part keeps "/a" and "a" apart, as the loop drops the empty piece before the
  // first separator.
  if (!text.empty() && (text.front() == '/' || text.front() == '\\')) parts.emplace_back("/");
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t end = text.find_first_of("/\\", i);
    const std::string_view piece = std::string_view(text).substr(i, end == std::string::npos ? std::string::npos : end - i);
    if (!piece.empty() && piece != ".") parts.emplace_back(piece);
    if (end == std::string::npos) break;
    i = end + 1;
  }
  return parts;
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return path_components(a) == path_components(b);
}

// Hashes the components rather than the text, so paths that same_path calls equal get equal
// hashes, as an unordered container requires of its hash and equality.
std::size_t PathHash::operator()(const std::filesystem::path& path) const {
  std::size_t seed = 0;
  for (const auto& part : path_components(path)) {
    // The shifted seed makes the result depend on order, so "a/b" and "b/a" normally differ.
    seed ^= std::hash<std::string>{}(part) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  }
  return seed;
}

}  // namespace davud_vst3_host
