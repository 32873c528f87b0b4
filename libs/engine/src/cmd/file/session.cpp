// The project's life cycle: new, open, close, save (as, a copy, a template),
// revert, file info and quit. The file work is the session file layer's;
// these handlers read the parameters, apply the replace rule and shape the
// replies.

#include "davud/engine/cmd/file/session.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"
#include "davud/engine/file_access.h"
#include "davud/engine/io/bundle.h"
#include "davud/engine/io/guarded.h"
#include "davud/engine/io/whole_file.h"
#include "davud/engine/io/save.h"
#include "davud/engine/io/session_open.h"
#include "davud/engine/io/session_size.h"
#include "davud/engine/io/taken_files.h"
#include "davud/engine/session_views.h"
#include "davud/model/session.h"
#include "davud/time/units.h"

namespace davud_engine::cmd::file {

namespace {

namespace fs = std::filesystem;
using davud_model::session::BitDepthSetting;
using davud_model::session::Session;

constexpr std::string_view kNew = "session.new";
constexpr std::string_view kOpen = "session.open";
constexpr std::string_view kSave = "session.save";
constexpr std::string_view kSaveAs = "session.save_as";
constexpr std::string_view kSaveCopy = "session.save_copy";
constexpr std::string_view kSaveTemplate = "session.save_template";
constexpr std::string_view kRevert = "session.revert";

std::expected<void, EngineError> writable(const fs::path& path) {
  if (auto allowed = file_access::check_write(path); !allowed) {
    return std::unexpected(EngineError::io(allowed.error().message));
  }
  return {};
}

// `path` as a string, or "`path` required" for the row.
std::expected<std::string, EngineError> required_path(std::string_view id, const Params& params) {
  if (auto path = str_param(params, "path")) return std::move(*path);
  return std::unexpected(bad(id, "`path` required"));
}

// Rounded half away from zero (by the reader), then clamped to 32 bits.
std::uint32_t rate_of(const Params& params) {
  const std::int64_t asked = i64_or(params, "sample_rate", 48'000);
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(asked, 0, std::numeric_limits<std::uint32_t>::max()));
}

// The JSON text of `bit_depth` without surrounding double quotes decides.
BitDepthSetting depth_of(const nlohmann::ordered_json& value) {
  std::string text = value.dump();
  const std::size_t first = text.find_first_not_of('"');
  const std::size_t last = text.find_last_not_of('"');
  text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  if (text == "16") return BitDepthSetting::Int16;
  if (text == "32" || text == "32f") return BitDepthSetting::Float32;
  return BitDepthSetting::Int24;
}

nlohmann::ordered_json path_or_null(const std::optional<std::string>& path) {
  return path ? nlohmann::ordered_json(*path) : nlohmann::ordered_json(nullptr);
}

// The path a save answers with: the project file it wrote, which is the
// path as given except under a bundle's name or without an extension.
std::string reply_path(const std::string& path) { return io::session_file(path).string(); }

// One save of the document (Save, Save As, Save a Copy, Save As Template)
// with the document's autosave held from before it writes anything until it
// has answered: meanwhile the autosave writes no audio of its own (the save
// takes its copies in). A save that succeeds and leaves the document as
// saved has the autosave go before it answers: killed right after it, the
// program would otherwise offer at its next start an autosave older than
// the project.
CommandResult with_autosave_held(Engine& engine, const std::function<CommandResult(io::AutosaveForSave*)>& save) {
  io::AutosaveForSave* autosave = engine.autosave();
  if (autosave == nullptr) return save(nullptr);
  struct Held {
    io::AutosaveForSave& autosave;
    explicit Held(io::AutosaveForSave& held) : autosave(held) { autosave.hold_audio(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { autosave.release_audio(); }
  } held(*autosave);
  CommandResult answer = save(autosave);
  if (answer && !engine.is_dirty()) autosave->saved_clean();
  return answer;
}

// The shared road of save and save as: the rule on the target, then the write.
CommandResult save_to(Engine& engine, std::string_view id, const std::string& path, const Params& params) {
  return with_autosave_held(engine, [&](io::AutosaveForSave* autosave) -> CommandResult {
    {
      // The rule reads the folders on the way: one a plug-in's call took
      // meanwhile is why the rule could not tell, and the plug-in is named.
      io::taken_files::Watch watch;
      if (auto refused = refuse_replacing(engine, id, io::session_file(path), params); !refused) {
        watch.add_folders_to(io::session_file(path).parent_path());
        refused.error().message += watch.note("written");
        return std::unexpected(refused.error());
      }
    }
    std::vector<std::string> notes;
    auto written = io::session::save_session(engine, path, io::AutosavedCopies::Take, &notes, autosave);
    if (!written) return std::unexpected(written.error());
    nlohmann::ordered_json reply{{"audio_files_written", *written}, {"path", reply_path(path)}};
    if (!notes.empty()) reply["notes"] = notes;
    return reply;
  });
}

// The project kept without its material: every version emptied, no audio
// sources, no movies and nothing that belonged to a removed clip.
Session template_of(const Session& session) {
  Session out = session;
  for (std::size_t i = 0; i < out.tracks.size(); ++i) {
    auto& track = out.tracks.mut(i);
    for (auto& clipset : track.clipsets) clipset.clips.clear();
  }
  out.sources.clear();
  out.videos.clear();
  out.midi_originals.clear();
  out.pool = {};
  return out;
}

}  // namespace

std::expected<void, EngineError> refuse_replacing(const Engine& engine, std::string_view command_id,
                                                  const std::filesystem::path& target, const Params& params) {
  if (auto allowed = writable(target); !allowed) return allowed;
  const bool asked = params.is_object() && params.contains("replace") && params["replace"].is_boolean() &&
                     params["replace"].get<bool>();
  if (!asked && io::replaces(engine, command_id, target)) {
    return std::unexpected(bad(command_id, target.string() + " already exists: pass `replace: true` to replace it"));
  }
  return {};
}

CommandResult new_session(Engine& engine, const Params& params) {
  std::string name = str_param(params, "name").value_or("Untitled");
  davud_model::session::truncate_chars(name, davud_model::session::kMaxNameChars);
  const std::uint32_t rate = rate_of(params);
  if (auto valid = davud_time::SampleRate::create(rate); !valid) return std::unexpected(bad(kNew, valid.error().message()));
  Session session = Session::create(std::move(name), rate);
  if (params.is_object() && params.contains("bit_depth")) session.bit_depth = depth_of(params["bit_depth"]);

  // The file is checked before the open project is given up, so a refusal changes nothing.
  const std::optional<std::string> path = str_param(params, "path");
  if (path) {
    if (auto refused = refuse_replacing(engine, kNew, io::session_file(*path), params); !refused) {
      return std::unexpected(refused.error());
    }
  }
  engine.replace_session(std::move(session));
  engine.set_path(std::nullopt);
  if (path) {
    if (auto written = io::session::save_session(engine, *path); !written) return std::unexpected(written.error());
  }
  const Session& created = engine.session();
  return nlohmann::ordered_json{{"name", created.name}, {"path", path_or_null(path)}, {"sample_rate", created.sample_rate.hz}};
}

CommandResult open_project(Engine& engine, const Params& params) {
  auto path = required_path(kOpen, params);
  if (!path) return std::unexpected(path.error());
  // A bundle opens by its content, also under another name.
  auto missing = io::bundle::is_bundle_file(*path) ? io::bundle::open_bundle_file(engine, *path)
                                                   : io::session::open_session(engine, *path);
  if (!missing) return std::unexpected(missing.error());
  // A bounce or save of this project killed part-way left its temporary
  // beside the file it was to become: it goes now, not at the next write there.
  io::remove_killed_writes_of_project(*path);
  return nlohmann::ordered_json{
      {"missing", *missing}, {"name", engine.session().name}, {"tracks", engine.session().tracks.size()}};
}

CommandResult close_project(Engine& engine, const Params&) {
  engine.replace_session(davud_model::session::Session{});
  engine.set_path(std::nullopt);
  return nlohmann::ordered_json::object();
}

CommandResult save(Engine& engine, const Params& params) {
  std::optional<std::string> path = str_param(params, "path");
  if (!path) path = engine.path();
  if (!path) return std::unexpected(bad(kSave, "no path yet: pass `path` (Save As)"));
  // Read from a bundle, the document's path is the bundle's bare name: the
  // project is saved beside the bundle, not in the program's working folder.
  if (!str_param(params, "path") && engine.bundle_file()) {
    path = (fs::path(*engine.bundle_file()).parent_path() / fs::path(*path).filename()).string();
  }
  return save_to(engine, kSave, *path, params);
}

CommandResult save_as(Engine& engine, const Params& params) {
  auto path = required_path(kSaveAs, params);
  if (!path) return std::unexpected(path.error());
  return save_to(engine, kSaveAs, *path, params);
}

CommandResult save_copy(Engine& engine, const Params& params) {
  return with_autosave_held(engine, [&](io::AutosaveForSave* autosave) -> CommandResult {
    auto path = required_path(kSaveCopy, params);
    if (!path) return std::unexpected(path.error());
    if (auto refused = refuse_replacing(engine, kSaveCopy, io::session_file(*path), params); !refused) {
      return std::unexpected(refused.error());
    }
    auto written = io::session::save_session_copy(engine, *path, autosave);
    if (!written) return std::unexpected(written.error());
    return nlohmann::ordered_json{{"audio_files_written", *written}, {"path", reply_path(*path)}};
  });
}

// A template carries no audio: the autosave is held, not made whole.
CommandResult save_template(Engine& engine, const Params& params) {
  return with_autosave_held(engine, [&](io::AutosaveForSave*) -> CommandResult {
    auto path = required_path(kSaveTemplate, params);
    if (!path) return std::unexpected(path.error());
    const fs::path target = io::session_file(*path);
    if (auto refused = refuse_replacing(engine, kSaveTemplate, target, params); !refused) {
      return std::unexpected(refused.error());
    }
    auto text = template_of(engine.session()).to_json();
    if (!text) return std::unexpected(EngineError::failed(text.error().message()));
    if (auto fits = io::session_size(target.string(), text->size(), true); !fits) return std::unexpected(fits.error());
    fs::path temporary = target;
    temporary.replace_extension("kelx.tmp");
    if (auto written = io::replace_file(temporary, target, *text); !written) return std::unexpected(written.error());
    return nlohmann::ordered_json{{"path", target.string()}};
  });
}

CommandResult revert(Engine& engine, const Params&) {
  const std::optional<std::string> path = engine.path();
  if (!path) return std::unexpected(bad(kRevert, "the project has not been saved"));
  // Read from a bundle and not saved since: the bundle is what was saved.
  if (const auto bundle = engine.bundle_file()) {
    auto missing = io::bundle::open_bundle_file(engine, *bundle);
    if (!missing) return std::unexpected(missing.error());
    return nlohmann::ordered_json::object();
  }
  auto missing = io::session::open_session(engine, *path);
  if (!missing) return std::unexpected(missing.error());
  return nlohmann::ordered_json::object();
}

CommandResult get_info(Engine& engine, const Params&) { return inspect::session(engine, false); }

CommandResult quit(Engine&, const Params&) { return nlohmann::ordered_json{{"quit", true}}; }

}  // namespace davud_engine::cmd::file
