#include "davud/ui/plugins/preset_file.h"

#include "davud/json/text_reader.h"
#include "davud/json/value_reader.h"
#include "davud/json/value_writer.h"
#include "davud/json/writer.h"

namespace davud_ui::app::preset_bar {

namespace preset_file_detail {

// Compact text with every object's members in byte order of their keys.
std::string sorted_compact(const nlohmann::ordered_json& value) {
  nlohmann::ordered_json sorted;
  {
    davud_json::ValueWriter writer(sorted, davud_json::KeyOrder::Sorted);
    davud_json::write_value(writer, value);
  }
  std::string text;
  {
    davud_json::StringSink sink(text);
    davud_json::TextWriter writer(sink, davud_json::Layout::Compact);
    davud_json::write_value(writer, sorted);
  }
  return text;
}

nlohmann::ordered_json object_of(const nlohmann::ordered_json& params, const std::string& plugin,
                                 const std::optional<std::string>& state) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["format"] = kPresetFormat;
  out["params"] = params.is_object() ? params : nlohmann::ordered_json::object();
  out["plugin"] = plugin;
  if (state) out["state"] = *state;
  return out;
}

}  // namespace preset_file_detail

std::string preset_text(const Snapshot& snapshot) {
  return preset_file_detail::sorted_compact(
      preset_file_detail::object_of(snapshot.params, snapshot.plugin, snapshot.state));
}

std::string preset_text(const PresetFile& file) {
  auto object = preset_file_detail::object_of(file.params, file.plugin.value_or(""), file.state);
  if (!file.plugin) object.erase("plugin");
  return preset_file_detail::sorted_compact(object);
}

std::optional<PresetFile> read_preset_text(std::string_view text) {
  davud_json::TextReader reader(text);
  auto value = davud_json::read_value(reader);
  if (!value || !reader.finish()) return std::nullopt;
  if (!value->is_object()) return std::nullopt;
  const auto params = value->find("params");
  if (params == value->end() || !params->is_object()) return std::nullopt;
  PresetFile file;
  file.params = *params;
  if (const auto plugin = value->find("plugin"); plugin != value->end() && plugin->is_string()) {
    file.plugin = plugin->get<std::string>();
  }
  if (const auto state = value->find("state"); state != value->end() && state->is_string()) {
    file.state = state->get<std::string>();
  }
  return file;
}

std::string preset_name_of(const std::filesystem::path& path) {
  const std::string file = path.filename().string();
  const auto dot = file.rfind('.');
  std::string name = (dot == std::string::npos || dot == 0) ? file : file.substr(0, dot);
  return is_valid_text(name) ? name : "Preset";
}

}  // namespace davud_ui::app::preset_bar
