/*
 * Turns a preset into JSON text and reads such text back. Both preset_text overloads build one
 * object through object_of and write it compactly with sorted keys, so equal settings give equal
 * text whatever order their members arrived in. read_preset_text goes the other way: it checks the
 * bytes as UTF-8, parses them, requires a params object and sorts it, and gives nothing when a
 * step fails. No file is opened here; callers bring the text and take it away.
 */
#include "davud/ui/plugins/preset_file.h"

#include "davud/json/text_reader.h"
#include "davud/json/value_reader.h"
#include "davud/json/value_writer.h"
#include "davud/json/writer.h"

namespace davud_ui::app::preset_bar {

namespace {

// The value with every object's members in byte order of their keys.
nlohmann::ordered_json sorted(const nlohmann::ordered_json& value) {
  nlohmann::ordered_json out;
  davud_json::ValueWriter writer(out, davud_json::KeyOrder::Sorted);
  davud_json::write_value(writer, value);
  return out;
}

// Compact text with every object's members in byte order of their keys.
std::string sorted_compact(const nlohmann::ordered_json& value) {
  const nlohmann::ordered_json in_order = sorted(value);
  std::string text;
  {
    // The inner scope ends the writer and the sink before the text is returned, so neither still
    // refers to the string by then.
    davud_json::StringSink sink(text);
    davud_json::TextWriter writer(sink, davud_json::Layout::Compact);
    davud_json::write_value(writer, in_order);
  }
  return text;
}

nlohmann::ordered_json object_of(const nlohmann::ordered_json& params, const std::string& plugin,
                                 const std::optional<std::string>& state) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["format"] = kPresetFormat;
  // Anything but an object becomes {}, so the params check in read_preset_text still accepts the
  // text.
  out["params"] = params.is_object() ? params : nlohmann::ordered_json::object();
  out["plugin"] = plugin;
  if (state) out["state"] = *state;
  return out;
}

}  // namespace

// Strict UTF-8 check that decodes each sequence to judge its value; empty text is valid.
bool is_valid_text(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::size_t n = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so two-byte leads start at 0xC2. A
    // stray continuation byte falls through to the last branch.
    if (b0 >= 0xC2 && b0 < 0xE0) {
      n = 2;
      cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 < 0xF0) {
      n = 3;
      cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 < 0xF5) {
      n = 4;
      cp = b0 & 0x07;
    } else {
      return false;
    }
    if (i + n > text.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    // The lead byte alone can't rule these out: E0 80 80 decodes to 0, an overlong form, and ED A0
    // 80 to 0xD800, a surrogate.
    if (n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000))) return false;
    if (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return false;
    i += n;
  }
  return true;
}

std::string preset_text(const Snapshot& snapshot) {
  return sorted_compact(
      object_of(snapshot.params, snapshot.plugin, snapshot.state));
}

std::string preset_text(const PresetFile& file) {
  auto object = object_of(file.params, file.plugin.value_or(""), file.state);
  // object_of writes a plugin member in every case, so it is taken out again to keep "no plugin"
  // distinct from an empty one.
  if (!file.plugin) object.erase("plugin");
  return sorted_compact(object);
}

std::optional<PresetFile> read_preset_text(std::string_view text) {
  if (!is_valid_text(text)) return std::nullopt;
  davud_json::TextReader reader(text);
  auto value = davud_json::read_value(reader);
  if (!value || !reader.finish()) return std::nullopt;
  if (!value->is_object()) return std::nullopt;
  const auto params = value->find("params");
  if (params == value->end() || !params->is_object()) return std::nullopt;
  PresetFile file;
  // Kept in the order the file is written in, so that settings read twice compare equal.
  file.params = sorted(*params);
  // A plugin or state that is missing or not a string is left unset; only params can fail the read
  // at this point.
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
  // Only the last ending goes: "Lead.v2.json" gives "Lead.v2", while ".json" stays whole because
  // its dot comes first.
  std::string name = (dot == std::string::npos || dot == 0) ? file : file.substr(0, dot);
  return is_valid_text(name) ? name : "Preset";
}

}  // namespace davud_ui::app::preset_bar
