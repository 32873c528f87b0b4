/*
 * Builds the JSON answers to queries about the session, its tracks and clips, the command table,
 * undo history, plugins and time display. Each handler takes what it needs from the request's
 * params, then reads the engine, a registry or the inspect helpers, and a refused request comes
 * back as an unexpected value. No state is kept between calls. Objects built here leave with their
 * keys in alphabetical order, by sorting or by being filled in that order, because ordered_json
 * keeps insertion order.
 */
#include "davud/engine/cmd/query.h"

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/dsp/params_json.h"
#include "davud/dsp/registry.h"
#include "davud/engine/catalog.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/engine/session_views.h"
#include "davud/json/codec.h"
#include "davud/model/session.h"
#include "davud/time/format.h"

namespace davud_engine::cmd::query {

namespace {

using Json = nlohmann::ordered_json;

// Only the bytes A to Z change, so 'Q' (81) becomes 81 - 65 + 97 = 113, 'q'. Bytes of multi-byte
// UTF-8 characters pass through whole, and the locale plays no part.
std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

Json sorted(Json value) {
  inspect::sort_keys(value);
  return value;
}

// Goes through the codec's text form and parses it back, so the parameter has the same fields here
// as wherever the codec writes it.
Json param_json(const davud_dsp::ParamInfo& param) {
  return Json::parse(davud_json::to_text(param, davud_json::Layout::Compact));
}

// The registry hands out its descriptions by pointer.
const davud_dsp::PluginInfo& info_of(const davud_dsp::PluginInfo* info) { return *info; }

}  // namespace

nlohmann::ordered_json describe_commands(const Engine& engine, CommandTable table, const nlohmann::ordered_json& filter) {
  // A filter that is not a string, null included, counts as no filter and keeps every row.
  const std::optional<std::string> wanted =
      filter.is_string() ? std::optional(ascii_lower(filter.get<std::string>())) : std::nullopt;
  Json out = Json::array();
  for (const CommandSpec& row : table) {
    // The id is searched as it stands and only the label is lowered, so a row stays if either
    // contains the lowered filter.
    if (wanted && row.id.find(*wanted) == std::string_view::npos &&
        ascii_lower(std::string(row.label)).find(*wanted) == std::string::npos) {
      continue;
    }
    out.push_back(sorted(row.info(engine).to_json()));
  }
  return out;
}

CommandResult session_inspect(Engine& engine, const Json& params) {
  bool full = false;
  if (params.is_object()) {
    const auto detail = params.find("detail");
    full = detail != params.end() && detail->is_string() && detail->get_ref<const std::string&>() == "full";
  }
  return inspect::session(engine, full);
}

CommandResult track_inspect(Engine& engine, const Json& params) {
  constexpr std::string_view kId = "track.inspect";
  auto id = track_param(engine, kId, params, "track");
  if (!id) return std::unexpected(std::move(id.error()));
  // The outer check catches a malformed parameter; this one catches a parameter that resolved to
  // no track at all.
  if (!*id) return std::unexpected(bad(kId, "`track` required"));
  const auto* track = engine.session().track(**id);
  if (track == nullptr) return std::unexpected(bad(kId, "no such track"));
  return inspect::track_json(engine, *track, true);
}

CommandResult clip_inspect(Engine& engine, const Json& params) {
  constexpr std::string_view kId = "clip.inspect";
  auto id = clip_id(params, kId);
  if (!id) return std::unexpected(std::move(id.error()));
  auto view = inspect::clip(engine, *id);
  if (!view) return std::unexpected(bad(kId, "no such clip"));
  return std::move(*view);
}

CommandResult engine_commands(Engine& engine, const Json& params) {
  const Json none;
  // Points at the null value until a filter is found, so describe_commands gets a valid reference
  // either way.
  const Json* filter = &none;
  if (params.is_object()) {
    if (const auto found = params.find("filter"); found != params.end()) filter = &*found;
  }
  return describe_commands(engine, engine.commands(), *filter);
}

CommandResult engine_history(Engine& engine, const Json&) {
  Json out = Json::object();
  out["can_redo"] = !engine.redo_list().empty();
  out["undo"] = engine.undo_history();
  return out;
}

CommandResult engine_plugins(Engine&, const Json&) {
  Json out = Json::array();
  for (const auto& entry : davud_dsp::builtin_infos()) {
    const davud_dsp::PluginInfo& info = info_of(entry);
    Json params = Json::array();
    for (const auto& param : info.params) params.push_back(sorted(param_json(param)));
    Json one = Json::object();
    one["category"] = davud_dsp::category_name(info.category);
    one["id"] = info.id;
    one["instrument"] = info.is_instrument;
    one["name"] = info.name;
    one["params"] = std::move(params);
    out.push_back(std::move(one));
  }
  return out;
}

CommandResult engine_coverage(Engine&, const Json&) { return sorted(catalog::coverage_json()); }

CommandResult session_format_time(Engine& engine, const Json& params) {
  constexpr std::string_view kId = "session.format_time";
  auto at = position_param(engine, kId, params, "at");
  if (!at) return std::unexpected(std::move(at.error()));
  const auto& session = engine.session();
  // The session's main counter format applies unless the request names a known one; an unknown
  // name is ignored, not refused.
  auto format = session.edit.main_counter;
  if (const auto name = str_param(params, "format")) {
    if (const auto chosen = davud_time::format::from_id<davud_time::format::TimeFormat>(*name)) format = *chosen;
  }
  Json out = Json::object();
  // A missing position is formatted as sample 0.
  out["text"] = session.format_position(at->value_or(0), format);
  return out;
}

}  // namespace davud_engine::cmd::query
