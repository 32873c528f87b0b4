/*
 * Builds inserts, keeps a plugin's state as base64 text behind a byte interface, and reads and
 * writes the insert as JSON. Parameters go through their own adapter, since a float may hold
 * values that JSON has no number for. Reading them drops such entries instead of failing the whole
 * insert.
 */
#include "davud/model/insert.h"

#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "davud/json/mapping.h"
#include "davud/model/b64.h"

namespace davud_model::mixer {

Insert Insert::create(std::string plugin) {
  Insert insert;
  insert.plugin = std::move(plugin);
  insert.preset = "<factory default>";
  return insert;
}

// No state gives nullopt without any decoding.
std::optional<std::vector<std::uint8_t>> Insert::state_bytes() const {
  if (!state) return std::nullopt;
  return b64::decode(*state);
}

void Insert::set_state_bytes(std::span<const std::uint8_t> bytes) {
  // Empty input clears the state instead of storing an empty text, so setting no bytes reads back
  // as nullopt.
  if (bytes.empty()) {
    state.reset();
  } else {
    state = b64::encode(bytes);
  }
}

davud_json::Result<std::map<std::string, float>> finite_params(davud_json::Reader& in) {
  // Nulls are kept until the whole object is read, so the last entry for an id decides even when
  // it is null: {"a": 1, "a": null} leaves no "a". Dropping nulls at once would let the earlier 1
  // survive.
  std::map<std::string, std::optional<double>> read;
  if (auto begin = in.begin_object(); !begin) return std::unexpected(std::move(begin.error()));
  for (;;) {
    auto key = in.next_key();
    if (!key) return std::unexpected(std::move(key.error()));
    if (!*key) break;
    std::string id(**key);
    auto value = davud_json::read_json<std::optional<double>>(in);
    if (!value) return std::unexpected(std::move(value.error()));
    read.insert_or_assign(std::move(id), *value);
  }
  std::map<std::string, float> out;
  for (auto& [id, value] : read) {
    if (!value) continue;
    const auto narrow = static_cast<float>(*value);
    // Tested after narrowing, because a number such as 1e39 is finite as a double but beyond the
    // range of a float.
    if (std::isfinite(narrow)) out.emplace(id, narrow);
  }
  return out;
}

}  // namespace davud_model::mixer

namespace davud_json {

using davud_model::mixer::Insert;

namespace insert_json {

// A parameter value JSON cannot hold is written as null, and dropped when read back.
struct Params {
  static void write(Writer& out, const std::map<std::string, float>& params) {
    out.begin_object();
    for (const auto& [id, value] : params) {
      out.key(id);
      if (std::isfinite(value)) {
        // The key is already out at this point, so one value must follow it in either branch.
        out.number(value);
      } else {
        out.null();
      }
    }
    out.end_object();
  }
  static Result<std::map<std::string, float>> read(Reader& in) { return davud_model::mixer::finite_params(in); }
};

}  // namespace insert_json

template <>
struct Mapping<Insert> {
  static constexpr std::string_view expecting = "struct Insert";
  static void map(auto& io, auto& insert) {
    io.required("plugin", insert.plugin);
    io.optional("params", insert.params, as<insert_json::Params>);
    io.optional("bypass", insert.bypass);
    io.optional("active", insert.active);
    io.optional("preset", insert.preset);
    io.omissible("state", insert.state);
    io.omissible("sample", insert.sample);
    io.omissible("key", insert.key);
  }
};

void Codec<Insert>::write(Writer& out, const Insert& insert) { write_mapped(out, insert); }

Result<Insert> Codec<Insert>::read(Reader& in) { return read_mapped<Insert>(in); }

}  // namespace davud_json
