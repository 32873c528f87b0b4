/*
 * Supplies the folders, labels, file names and parameter values that presets are shown and stored
 * with. A plug-in id is mapped to one folder under the root, free_name finds an unused .json name
 * in a folder, and list_user_presets lists the names found there with that ending removed.
 * Parameter values become JSON objects keyed by parameter id, from the defaults alone or with a
 * factory preset laid over them. Directory lookups take an error_code, so a filesystem error ends
 * the search or the listing instead of throwing.
 */
#include "davud/ui/plugins/preset_names.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>

#include "davud/engine/cmd/mix/inserts.h"
#include "davud/engine/io/render_name.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/plugins/preset_file.h"
#include "davud/ui/text_case.h"

extern char** environ;

namespace davud_ui {

namespace {

nlohmann::ordered_json preset_number_or_null(float value) {
  // JSON has no NaN or infinity, so such a value is stored as null.
  if (!std::isfinite(value)) return nullptr;
  return static_cast<double>(value);
}

}  // namespace

// Writes one character for each code point, not each byte, so "a/é" becomes "a__". Separators turn
// into '_', which keeps the result a single path component.
std::string preset_folder_name(std::string_view plugin_id) {
  std::string out;
  for (std::size_t i = 0; i < plugin_id.size();) {
    const auto [cp, n] = text_case::code_point(plugin_id, i);
    i += n;
    const bool kept = (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') ||
                      cp == '-' || cp == '.';
    out.push_back(kept ? static_cast<char>(cp) : '_');
  }
  return out;
}

std::optional<std::filesystem::path> preset_folder(const std::optional<std::filesystem::path>& root,
                                                   std::string_view plugin_id) {
  if (!root) return std::nullopt;
  const std::string name = preset_folder_name(plugin_id);
  // Dots survive the mapping, so an id of "." or ".." would otherwise name the root itself or its
  // parent.
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return *root / name;
}

}  // namespace davud_ui

namespace davud_ui::app::preset_bar {

void Presets::document_replaced() {
  loaded.clear();
  stashed.clear();
  copied.reset();
  menus.clear();
  reopen.clear();
  picked.clear();
}

std::string preset_label(std::string_view preset) {
  // This exact name has to be tested before the '<' prefix below, which would also match it and
  // give the general label.
  if (preset == "<factory default>") return std::string(i18n::tr("Default"));
  if (preset.empty() || preset.starts_with('<')) return std::string(i18n::tr("Presets"));
  return std::string(preset);
}

std::string plugin_name(std::string_view plugin_id) {
  if (const auto info = davud_engine::cmd::clap::plugin_info(plugin_id); info && !info->name.empty()) {
    return info->name;
  }
  return std::string(plugin_id);
}

double now() {
  // Set on the first call, which therefore returns about zero. The steady clock keeps later values
  // from jumping when the system time is changed.
  static const auto start = std::chrono::steady_clock::now();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return std::max(std::chrono::duration<double>(elapsed).count(), 0.0);
}

// Tries "Lead.json", then "Lead 2.json", "Lead 3.json" and so on. The name is only found free, not
// reserved, so another program can still take it before the caller writes.
std::filesystem::path free_name(const std::filesystem::path& folder, std::string_view name) {
  const std::string safe = davud_engine::io::render::sanitize_name(name);
  std::filesystem::path candidate = folder / (safe + ".json");
  for (std::uint64_t n = 2;; ++n) {
    std::error_code error;
    // Looks at the entry itself rather than a link's target, so a dangling link counts as taken.
    // An error ends the search too, or an unreadable folder could keep it counting.
    const auto status = std::filesystem::symlink_status(candidate, error);
    if (error || !std::filesystem::exists(status)) return candidate;
    candidate = folder / fmt::format("{} {}.json", safe, n);
  }
}

nlohmann::ordered_json slot_json(std::size_t slot) {
  if (slot == kInstrumentSlot) return "instrument";
  return static_cast<std::uint64_t>(slot);
}

std::optional<std::string> open_folder(const std::filesystem::path& folder) {
  // The desktop's file browser on this platform.
  static constexpr const char* kBrowser = "xdg-open";
  const std::string path = folder.string();
  std::string program = kBrowser;
  // The argument list needs writable char pointers and a null at its end. No shell is involved, so
  // a path with spaces stays one argument.
  std::vector<char*> argv{program.data(), const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  // The error number is the return value, not errno. It covers starting the program; what the
  // browser does with the folder afterwards is not reported.
  const int error = posix_spawnp(&pid, kBrowser, nullptr, nullptr, argv.data(), environ);
  if (error != 0) return fmt::format("Could not open {}: {}", path, std::strerror(error));
  // Not waited for: the browser lives on its own; a detached thread reaps it when it ends.
  std::thread([pid] { (void)waitpid(pid, nullptr, 0); }).detach();
  return std::nullopt;
}

// Sorts by a lowercase key made once for each name. The sort is stable, so "Pad" and "pad" keep
// the order they came in.
void sort_preset_names(std::vector<std::string>& names) {
  const text_case::LowerCase lowered;
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(names.size());
  // std::move is only a cast here: lowered reads the name before the pair takes its contents.
  for (auto& name : names) keyed.emplace_back(lowered(name), std::move(name));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  names.clear();
  for (auto& [key, name] : keyed) names.push_back(std::move(name));
}

// A folder that is missing or can't be opened gives an empty list, not an error.
std::vector<std::string> list_user_presets(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return names;
  // The error_code form of increment is why this isn't a range-for; when it fails, the names
  // gathered so far are still sorted and returned.
  for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    const std::string file = it->path().filename().string();
    const auto dot = file.rfind('.');
    // The ending is compared exactly, so "Lead.JSON" is skipped, and so is a file called just
    // ".json".
    if (dot == std::string::npos || dot == 0 || file.substr(dot) != ".json") continue;
    std::string name = file.substr(0, dot);
    if (!is_valid_text(name)) continue;
    names.push_back(std::move(name));
  }
  sort_preset_names(names);
  return names;
}

nlohmann::ordered_json default_params(std::span<const davud_dsp::ParamInfo> params) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& param : params) out[param.id] = preset_number_or_null(param.default_value);
  return out;
}

// Walks the plug-in's parameters, not the preset's values: a parameter the preset doesn't list
// keeps its default, and a listed id the plug-in doesn't have is ignored.
nlohmann::ordered_json factory_params(std::span<const davud_dsp::ParamInfo> params,
                                      const davud_dsp::factory_presets::Preset& preset) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  const auto values = preset.values();
  for (const auto& param : params) {
    float value = param.default_value;
    const auto listed = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.id == param.id; });
    if (listed != values.end()) value = listed->value;
    out[param.id] = preset_number_or_null(value);
  }
  return out;
}

}  // namespace davud_ui::app::preset_bar
