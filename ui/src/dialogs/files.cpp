/*
 * Decides what happens when the user opens a file or runs a command that needs a path. Commands
 * that replace the session go through ask_to_save, which may park them in the dialogs' pending
 * slot instead of letting them run. path_key reads a command's parameter text to learn whether it
 * needs a path, and path_dialog builds the prompt from that. open_path sends a file to the
 * session, MIDI, video or general import by its ending, after unicode has turned the path into
 * text fit for JSON parameters.
 */
#include "davud/ui/dialogs/files.h"

#include <cstdlib>
#include <span>

#include <spdlog/spdlog.h>

#include "davud/engine/cmd/command.h"
#include "davud/engine/io/bundle.h"
#include "davud/ui/app_core.h"
#include "davud/ui/dialogs/app_host.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/dialogs/jobs.h"
#include "davud/ui/dialogs/project_open.h"
#include "davud/ui/i18n/translate.h"

namespace davud_ui::dialogs::files {

namespace {

using Json = nlohmann::ordered_json;

// A strict JSON dump throws on bytes that are not UTF-8, so the attempt itself is the test.
bool valid_utf8(std::string_view text) {
  try {
    (void)nlohmann::json(std::string(text)).dump();
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

// The text after the file name's last dot; none for a name whose only dot leads it, and for "..".
std::optional<std::string> extension_text(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  if (name == "..") return std::nullopt;
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

// Changes A to Z and nothing else, so the bytes of multi-byte UTF-8 characters pass through
// untouched whatever the locale.
std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Cuts three dots at a time: "Open..." becomes "Open", while "Open.." stays as it is.
std::string without_trailing_dots(std::string_view label) {
  while (label.ends_with("...")) label.remove_suffix(3);
  return std::string(label);
}

void warn_log(std::string_view text) { spdlog::warn("[davud_ui::dialogs::files] {}", text); }

}  // namespace

bool replaces_session(std::string_view id) {
  return id == "app.quit" || id == "session.new" || id == "session.open" || id == "session.close" ||
         id == "session.revert" || id == "ui.open_pending_session";
}

// True means the command is stored as pending and the caller must not run it. False lets the
// caller go on, though playback or recording may already have been stopped.
bool ask_to_save(AppCore& core, const AppHost& host, std::string_view id, const nlohmann::ordered_json& params) {
  if (!replaces_session(id)) return false;
  // A refused command runs and reports its refusal; nobody is asked to save for it.
  if (const auto* row = davud_engine::cmd::find_command(id); row && row->enabled && !row->enabled(core.engine)) {
    return false;
  }
  const auto& transport = core.engine.transport();
  // The dirty check comes after this, so a change that the stop makes to the session before
  // returning is counted.
  if (transport.playing || transport.recording) host.jobs.stop_play();
  if (!core.engine.is_dirty()) return false;
  host.dialogs.pending = SaveChanges{Command{std::string(id), params}};
  return true;
}

std::expected<nlohmann::ordered_json, std::string> run_or_ask(AppCore& core, const AppHost& host, std::string_view id,
                                                              const nlohmann::ordered_json& params) {
  // While the user is being asked, the caller gets a successful null although the command has not
  // run yet.
  if (ask_to_save(core, host, id, params)) return nlohmann::ordered_json(nullptr);
  return core.run(id, params);
}

std::optional<std::string_view> path_key(std::string_view id) {
  const auto* row = davud_engine::cmd::find_command(id);
  if (!row) return std::nullopt;
  const std::string_view text = row->params;
  // The optional form is tested first because "{path?" also begins with "{path". A command whose
  // path is optional gets no key, except file.print_score.
  if (text.starts_with("{path?")) {
    if (id == "file.print_score") return "path";
    return std::nullopt;
  }
  if (text.starts_with("{path")) return "path";
  if (text.starts_with("{dir")) return "dir";
  return std::nullopt;
}

bool takes_path(std::string_view id) { return path_key(id).has_value(); }

std::string default_dir() {
  for (const char* name : {"HOME", "USERPROFILE"}) {
    const char* value = std::getenv(name);
    // A value that is not UTF-8 is passed over for the next variable, and "." is the last resort.
    if (value && valid_utf8(value)) return value;
  }
  return ".";
}

// Gives nothing for an unknown command or one without a path key. With folder "/a" and name
// "song", file.export_midi starts at "/a/song.mid", while an id containing "open" or "import"
// starts at "/a/", since there the user picks a file that exists.
std::optional<PathPrompt> path_dialog(std::string_view id, std::string_view folder, std::string_view name) {
  const auto* row = davud_engine::cmd::find_command(id);
  const auto key = path_key(id);
  if (!row || !key) return std::nullopt;
  const bool picks_existing = id.find("import") != std::string_view::npos || id.find("open") != std::string_view::npos;
  std::string_view extension;
  if (id == "file.export_midi") {
    extension = ".mid";
  } else if (id == "file.print_score") {
    extension = ".svg";
  } else if (id == "file.export_clip_groups") {
    extension = ".scgrp";
  } else if (id == "file.export_notation") {
    extension = ".musicxml";
  } else if (id == "file.export_session_text") {
    // Tested last because file.export_session_text also contains "session" and would otherwise get
    // this ending.
    extension = ".txt";
  } else if (id.find("session") != std::string_view::npos) {
    extension = ".kelx";
  }
  std::string path(folder);
  path += "/";
  if (!picks_existing && *key != "dir") {
    path += name;
    path += extension;
  }
  const std::string menu = row->menu.empty() ? std::string("File") : std::string(row->menu.back());
  PathPrompt prompt{std::string(id), menu + " - " + without_trailing_dots(row->label), std::move(path),
                    std::string(*key)};
  prompt.menu = menu;
  // The label keeps its dots here because shown_title looks up the translation by the full text.
  prompt.label = std::string(row->label);
  return prompt;
}

// Menu and label are translated apart, and the dots are cut from the translation. A prompt lacking
// either one falls back to its ready-made title.
std::string shown_title(const PathPrompt& prompt) {
  if (prompt.menu.empty() || prompt.label.empty()) return std::string(i18n::tr(prompt.title));
  return std::string(i18n::tr(prompt.menu)) + " - " + without_trailing_dots(i18n::tr(prompt.label));
}

std::expected<std::string, std::string> unicode(const std::filesystem::path& path) {
  const std::string text = path.string();
  if (valid_utf8(text)) return text;
  // The message must itself be valid text, so the dump replaces the bad bytes and escapes whatever
  // is not ASCII.
  return std::unexpected(nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) +
                         " is not valid Unicode");
}

void open_path(AppCore& core, const AppHost& host, const std::filesystem::path& path) {
  const auto text = unicode(path);
  if (!text) {
    warn_log(text.error());
    core.warn(text.error());
    return;
  }
  const std::string lower = lower_ascii(*text);
  const auto extension = extension_text(path);
  const auto ran = [&](std::string_view id) {
    const Json params{{"path", *text}};
    // The stored command already carries the path, so nothing more is done here once the user is
    // being asked.
    if (id == "session.open" && ask_to_save(core, host, id, params)) return;
    if (id == "session.open") {
      project_open::start(core, params);
      return;
    }
    if (auto done = core.run(id, params); !done) warn_log(*text + ": " + done.error());
  };
  // "Song.KELX" gives "kelx". A name without an extension gives an empty string, which matches no
  // session ending and falls through to the checks below.
  const std::string lower_extension = extension ? lower_ascii(*extension) : std::string();
  if (lower_extension == "kelx" || lower_extension == "klx" || lower_extension == "kelxz") {
    ran("session.open");
    return;
  }
  if (lower.ends_with(".mid") || lower.ends_with(".midi") || lower.ends_with(".smf")) {
    ran("file.import_midi");
    return;
  }
  const std::int64_t start = core.engine.session().edit.selection.start;
  if (lower.ends_with(".mp4") || lower.ends_with(".mov") || lower.ends_with(".m4v")) {
    // A negative selection start becomes 0 for a video, while the import below is given the start
    // unchanged.
    jobs::start_video_import(core, host, Json{{"path", *text}, {"at", start < 0 ? 0 : start}});
    return;
  }
  jobs::start_import(core, host, Json{{"path", *text}, {"at", start}});
}

void open_pending_session(AppCore& core, const AppHost& host) {
  // Taken out and cleared before the first return, so a request that is refused or fails is not
  // tried again on the next call.
  auto pending = std::move(host.dialogs.pending_session);
  host.dialogs.pending_session.reset();
  if (!pending) return;
  if (jobs::refuses_session_switch(core, host)) return;
  (void)core.run("transport.stop", nlohmann::ordered_json::object());
  auto opened = davud_engine::io::bundle::open_session_bytes(core.engine, pending->name,
                                                             std::span<const std::uint8_t>(pending->bytes));
  if (!opened) {
    core.warn(opened.error().display());
    return;
  }
  // Reached after a successful open; a failed one has already returned with a warning.
  host.document_replaced();
  // The result lists what is missing. With two entries, "Song" is reported as "Opened Song, but 2
  // audio file(s) are missing", as a warning instead of a status.
  std::string said(i18n::tr(opened->empty() ? "Opened %N" : "Opened %N, but %C audio file(s) are missing"));
  if (const auto at = said.find("%N"); at != std::string::npos) said.replace(at, 2, pending->name);
  if (const auto at = said.find("%C"); at != std::string::npos) said.replace(at, 2, std::to_string(opened->size()));
  if (opened->empty()) {
    core.status = std::move(said);
  } else {
    core.warn(std::move(said));
  }
}

}  // namespace davud_ui::dialogs::files
