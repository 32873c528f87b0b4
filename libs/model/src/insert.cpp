#include "davud/model/insert.h"

#include <array>
#include <cmath>
#include <utility>

#include "davud/json/record.h"
#include "davud/model/b64.h"

namespace davud_model::mixer {

Insert Insert::create(std::string plugin) {
  Insert insert;
  insert.plugin = std::move(plugin);
  insert.preset = "<factory default>";
  return insert;
}

std::optional<std::vector<std::uint8_t>> Insert::state_bytes() const {
  if (!state) return std::nullopt;
  return b64::decode(*state);
}

void Insert::set_state_bytes(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) {
    state.reset();
  } else {
    state = b64::encode(bytes);
  }
}

davud_json::Result<std::map<std::string, float>> finite_params(davud_json::Reader& in) {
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
    if (std::isfinite(narrow)) out.emplace(id, narrow);
  }
  return out;
}

}  // namespace davud_model::mixer

namespace davud_json {

using davud_model::mixer::Insert;

namespace insert_json {

constexpr std::array<Field, 8> kFields = {{
    {"plugin"}, {"params", false}, {"bypass", false}, {"active", false},
    {"preset", false}, {"state", false}, {"sample", false}, {"key", false},
}};

}  // namespace insert_json

void Codec<Insert>::write(Writer& out, const Insert& insert) {
  out.begin_object();
  write_field(out, "plugin", insert.plugin);
  out.key("params");
  out.begin_object();
  for (const auto& [id, value] : insert.params) {
    out.key(id);
    if (std::isfinite(value)) {
      out.number(value);
    } else {
      out.null();  // read back, the entry is dropped
    }
  }
  out.end_object();
  write_field(out, "bypass", insert.bypass);
  write_field(out, "active", insert.active);
  write_field(out, "preset", insert.preset);
  if (insert.state) write_field(out, "state", *insert.state);
  if (insert.sample) write_field(out, "sample", *insert.sample);
  if (insert.key) write_field(out, "key", *insert.key);
  out.end_object();
}

Result<Insert> Codec<Insert>::read(Reader& in) {
  Insert insert;
  auto done = read_record(in, "struct Insert", insert_json::kFields, [&](std::size_t field, Reader& r) -> Result<void> {
    switch (field) {
      case 0: return read_into(r, insert.plugin);
      case 1: {
        auto params = davud_model::mixer::finite_params(r);
        if (!params) return std::unexpected(std::move(params.error()));
        insert.params = std::move(*params);
        return {};
      }
      case 2: return read_into(r, insert.bypass);
      case 3: return read_into(r, insert.active);
      case 4: return read_into(r, insert.preset);
      case 5: return read_into(r, insert.state);
      case 6: return read_into(r, insert.sample);
      default: return read_into(r, insert.key);
    }
  }, 1);
  if (!done) return std::unexpected(std::move(done.error()));
  return insert;
}

}  // namespace davud_json
