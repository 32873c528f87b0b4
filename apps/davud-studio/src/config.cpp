#include "davud/studio/config.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "davud/anchored/descriptor.h"
#include "davud/anchored/own_folder.h"
#include "davud/anchored/write_notes.h"
#include "davud/engine/io/taken_files.h"
#include "davud/studio/logging.h"
#include "davud/ui/docking/layouts.h"

namespace davud_studio::config {

namespace fs = std::filesystem;

namespace {

std::string sys_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// Opens the folder as the program's own (made where missing), then creates
// and removes a probe file inside it.
std::optional<std::string> probe_writable(const fs::path& dir) {
  auto folder = davud_anchored::own_folder(dir);
  if (!folder) return folder.error();
  auto probe = folder->temporary(".write-test");
  if (!probe) return probe.error();
  probe->discard();
  return std::nullopt;
}

std::optional<fs::path> user_config_home(const EnvLookup& lookup) {
  if (auto xdg = lookup("XDG_CONFIG_HOME"); xdg && !xdg->empty() && fs::path(*xdg).is_absolute()) {
    return fs::path(*xdg);
  }
  if (auto home = lookup("HOME"); home && !home->empty()) return fs::path(*home) / ".config";
  return std::nullopt;
}

// A stored workspace the docking model refuses, or none.
std::optional<std::string> bad_workspace(const davud_ui::UiState& state, bool edit) {
  auto read = davud_ui::docking::workspace_of(state, edit);
  if (!read) return read.error();
  auto checked = edit ? davud_ui::docking::layouts::validate(*read) : davud_ui::docking::layouts::validate_mix(*read);
  if (!checked) return checked.error();
  return std::nullopt;
}

// Drops each stored workspace that cannot be read or fails its layout's
// checks, so that the factory layout takes its place; gives why the first
// one dropped was refused.
std::optional<std::string> drop_bad_workspaces(nlohmann::ordered_json& value) {
  if (!value.is_object()) return std::nullopt;
  std::optional<std::string> first;
  for (const bool edit : {true, false}) {
    const char* key = edit ? "docking" : "mix_docking";
    const auto found = value.find(key);
    if (found == value.end() || found->is_null()) continue;
    davud_ui::UiState probe;
    (edit ? probe.docking : probe.mix_docking) = *found;
    if (auto bad = bad_workspace(probe, edit)) {
      value.erase(key);
      if (!first) first = std::move(bad);
    }
  }
  return first;
}

}  // namespace

std::optional<fs::path> decoded_cache_dir(const EnvLookup& lookup) {
  std::optional<fs::path> home;
  if (auto xdg = lookup("XDG_CACHE_HOME"); xdg && !xdg->empty() && fs::path(*xdg).is_absolute()) {
    home = fs::path(*xdg);
  } else if (auto user = lookup("HOME"); user && !user->empty()) {
    home = fs::path(*user) / ".cache";
  }
  if (!home) return std::nullopt;
  return *home / "DAVUD FREE" / "Decoded Audio";
}

std::optional<fs::path> settings_dir(const EnvLookup& lookup, const std::optional<fs::path>& executable) {
  if (auto dir = lookup("DAVUD_CONFIG_DIR")) {
    if (dir->empty()) return std::nullopt;
    return fs::path(*dir);
  }
  if (executable && executable->has_parent_path()) {
    const fs::path beside = executable->parent_path();
    std::error_code ec;
    if (fs::is_regular_file(beside / "portable.txt", ec)) {
      const fs::path candidate = beside / "DavudFreeData";
      const auto problem = probe_writable(candidate);
      if (!problem) return candidate;
      logging::warn("davud_studio::config", "portable mode: " + candidate.string() + " can't be written (" +
                                                *problem + "); using the user profile instead");
    }
  }
  if (auto home = user_config_home(lookup)) return *home / "DAVUD FREE";
  return std::nullopt;
}

// The settings folder holds Autosave/<run>/Audio Files: three levels.
constexpr unsigned kOwnFolderSweepDepth = 3;

void keep_own_folders(env::Env& env) {
  if (env.config_dir) {
    // A folder that merely cannot be made is kept: each writer reports its own failure.
    auto own = davud_anchored::own_folder(*env.config_dir);
    if (!own && davud_anchored::is_refusal(own.error())) {
      logging::warn("davud_studio::config", "settings, logs and autosaves are not kept: " + own.error());
      env.config_dir.reset();
    }
    // What a write killed part-way left in the settings, logs, presets and
    // autosaves (down to a run's "Audio Files") goes now rather than at the
    // next write into the same folder.
    if (own) own->remove_orphaned_temporaries(kOwnFolderSweepDepth);
    // The folders outside the program's own that writes were putting
    // temporaries into (projects, exports) are noted in "Writes": what a
    // killed one left there goes now too.
    if (own) {
      auto notes = own->sub("Writes", davud_anchored::Missing::Make, davud_anchored::Owner::User, 0700);
      if (notes) {
        davud_anchored::keep_write_notes_in(std::move(*notes));
        davud_anchored::sweep_noted_writes();
      }
    }
  }
  if (env.cache_dir) {
    if (auto cache = davud_anchored::own_folder(*env.cache_dir, 1, davud_anchored::Missing::Refuse)) {
      cache->remove_orphaned_temporaries(kOwnFolderSweepDepth);
    }
  }
}

fs::path temp_sibling(const fs::path& path, std::uint64_t pid, std::uint64_t nanos) {
  fs::path out = path;
  out.replace_extension("json." + std::to_string(pid) + "." + std::to_string(nanos) + ".tmp");
  return out;
}

ReadOutcome read_ui(const fs::path& path, bool repair) {
  davud_anchored::Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) {
    if (errno == ENOENT || errno == ENOTDIR) return NoDocument{};
    return "Settings could not be read: " + sys_text(errno);
  }
  // Read at most one byte more than the limit: enough to tell "too large".
  std::string bytes;
  char buf[65536];
  while (bytes.size() <= max_settings_bytes) {
    const std::size_t want = std::min<std::size_t>(sizeof buf, max_settings_bytes + 1 - bytes.size());
    const ssize_t n = ::read(file.get(), buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return "Settings could not be read: " + sys_text(errno);
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  if (bytes.size() > max_settings_bytes) return std::string("Settings file exceeds the 4 MiB limit");

  nlohmann::ordered_json value;
  try {
    value = nlohmann::ordered_json::parse(bytes);
  } catch (const nlohmann::json::exception& e) {
    return "Settings could not be restored: " + std::string(e.what());
  }
  davud_ui::docking::reset_old_layouts(value);
  const std::optional<std::string> dropped = repair ? drop_bad_workspaces(value) : std::nullopt;
  auto state = davud_ui::from_json_value(value);
  if (!state) return "Settings could not be restored: " + state.error();
  for (const bool edit : {true, false}) {
    if (auto bad = bad_workspace(*state, edit)) return "Settings could not be restored: " + *bad;
  }
  // The user is told that a layout of theirs gave way to the factory one.
  if (dropped) state->status = std::string(layout_not_restored) + *dropped;
  return std::move(*state);
}

std::expected<std::string, std::string> settings_text(const davud_ui::UiState& state) {
  davud_ui::UiState copy = state;
  copy.docking_version = 2;
  copy.plugin_windows.clear();
  copy.status.clear();
  return davud_ui::to_text(copy);
}

namespace {

// How many times a settings save that a plug-in's call took a descriptor of
// is made: a plug-in that keeps sweeping the descriptors meets most tries,
// rarely three in a row.
constexpr int kSettingsSaveTries = 3;

// One try of save_ui, the descriptors it goes through added to `watch`: a
// try whose descriptors a plug-in's call took fails before its file takes
// the settings' place, so that a write that went elsewhere never replaces them.
std::expected<SaveReport, std::string> save_ui_once(const fs::path& path, const davud_ui::UiState& state,
                                                    davud_engine::io::taken_files::Watch& watch) {
  SaveReport report;
  const fs::path folder_path = path.has_parent_path() ? path.parent_path() : fs::path(".");
  watch.add_file(path);
  auto folder = davud_anchored::own_folder(folder_path);
  if (!folder) return std::unexpected("Settings could not be saved: " + folder.error());
  watch.add(folder->fd());
  const std::string name = path.filename().string();
  // A file that reads once its refused layouts are dropped is readable: the
  // user was told of those at start, and the save replaces it as usual.
  if (auto old = read_ui(path, true); std::holds_alternative<std::string>(old)) {
    // Not read because a plug-in took the descriptor it was read through: it is no unreadable file.
    if (watch.taker() != 0) return std::unexpected("Settings could not be saved: " + std::get<std::string>(old));
    // The old file cannot be read back: keep it beside, under a new name, so
    // the user can still recover it, and let this save go on.
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    const std::string aside = name + ".unreadable-" + std::to_string(nanos);
    if (::renameat(folder->fd(), name.c_str(), folder->fd(), aside.c_str()) != 0) {
      return std::unexpected(std::get<std::string>(old));
    }
    report.set_aside = path.parent_path() / aside;
  }

  for (const bool edit : {true, false}) {
    if (auto bad = bad_workspace(state, edit)) return std::unexpected("Settings could not be saved: " + *bad);
  }
  auto written_text = settings_text(state);
  if (!written_text) return std::unexpected(std::move(written_text.error()));
  std::string text = std::move(*written_text);
  if (text.size() > max_settings_bytes) return std::unexpected(std::string("Settings exceed the 4 MiB limit"));

  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return std::unexpected(std::string("system time is before 1970-01-01"));
  const auto nanos = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
  const std::string temp = temp_sibling(path, static_cast<std::uint64_t>(::getpid()), nanos).filename().string();

  // The temporary and the rename stay inside the folder opened above; the
  // commit flushes the file and then the folder, so the rename is durable.
  auto file = folder->part(temp, name);
  if (!file) return std::unexpected("Settings could not be saved: " + file.error());
  watch.add(file->fd());
  if (auto error = davud_anchored::write_all(file->fd(), text)) {
    return std::unexpected("Settings could not be saved: " + sys_text(error.value()));
  }
  // Written through a descriptor a plug-in took (maybe into /dev/null put
  // in its place): the temporary is not the settings.
  if (watch.taker() != 0) return std::unexpected(std::string("Settings could not be saved"));
  if (auto committed = file->commit(); !committed) {
    return std::unexpected("Settings could not be saved: " + committed.error());
  }
  return report;
}

}  // namespace

std::expected<SaveReport, std::string> save_ui(const fs::path& path, const davud_ui::UiState& state) {
  std::expected<SaveReport, std::string> saved;
  for (int attempt = 0; attempt < kSettingsSaveTries; ++attempt) {
    davud_engine::io::taken_files::Watch watch;
    saved = save_ui_once(path, state, watch);
    // Through, or failed for a reason of its own: a plug-in took none of its descriptors.
    if (saved || watch.taker() == 0) return saved;
    // Its note sets the plug-in aside; the last failure names it.
    const std::string note = watch.note("written");
    if (attempt + 1 == kSettingsSaveTries) return std::unexpected(saved.error() + note);
  }
  return saved;
}

}  // namespace davud_studio::config

namespace davud_studio {

void save_prefs(const env::Env& env, const davud_ui::UiState& state) {
  if (!env.prefs_on() || !env.config_dir) return;
  const auto path = *env.config_dir / "ui.json";
  auto saved = config::save_ui(path, state);
  if (!saved) {
    logging::warn("davud_studio", saved.error());
  } else if (saved->set_aside) {
    logging::warn("davud_studio", "the unreadable settings file was kept as " + saved->set_aside->string() +
                                      " and a fresh one was saved");
  }
}

}  // namespace davud_studio
