// The project's descriptive fields: every requested field is checked before
// any is stored, so a call either fills in all its fields or none.

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/setup/setup.h"
#include "davud/engine/cmd/util.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/text.h"

namespace davud_engine::cmd::setup_more {

namespace {

constexpr std::string_view kId = "session.info";

bool known_field(std::string_view key) {
  return std::any_of(kProjectInfoFields.begin(), kProjectInfoFields.end(),
                     [&](const InfoField& field) { return field.key == key; });
}

// Shared by reads and writes, so a call that sets fields answers with all stored fields, not just
// the changed ones.
nlohmann::ordered_json reply(const davud_model::session::Session& session) {
  nlohmann::ordered_json info = nlohmann::ordered_json::object();
  for (const auto& [key, text] : session.info) info[key] = text;
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["info"] = std::move(info);
  return out;
}

}  // namespace

// Without an object under "set" this is a plain read and never asks for the writable session.
CommandResult set_info(Engine& engine, const Params& params) {
  const nlohmann::ordered_json* set = nullptr;
  if (params.is_object()) {
    const auto found = params.find("set");
    if (found != params.end() && found->is_object()) set = &*found;
  }
  if (set == nullptr) return reply(engine.session());

  // The pointers refer into params, which outlives this list.
  std::vector<std::pair<std::string, const nlohmann::ordered_json*>> entries;
  for (const auto& [key, value] : set->items()) entries.emplace_back(key, &value);
  // Sorting makes the first error reported independent of the order in the request.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [key, value] : entries) {
    if (!known_field(key)) return std::unexpected(bad(kId, "unknown field `" + key + "`"));
    if (!value->is_string() && !value->is_null()) return std::unexpected(bad(kId, "`" + key + "` must be text"));
  }

  // Taken only after the loop above has accepted every entry.
  auto& session = engine.session_mut();
  for (const auto& [key, value] : entries) {
    // Stays empty for a null value, which therefore removes the field below.
    std::string text;
    if (value->is_string()) {
      text = std::string(more_util::trim_text_end(value->get_ref<const std::string&>()));
      davud_model::session::truncate_chars(text, kInfoTextLength);
    }
    // Text of nothing but whitespace removes the field as well. Leading spaces of other text are
    // kept and only the end is trimmed: " Mix A  " is stored as " Mix A".
    if (more_util::trim_text(text).empty()) {
      session.info.erase(key);
    } else {
      session.info[key] = std::move(text);
    }
  }
  return reply(session);
}

}  // namespace davud_engine::cmd::setup_more
