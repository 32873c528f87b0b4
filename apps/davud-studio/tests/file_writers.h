#pragma once
// The control requests that write files: each with a plain name for its
// target and whether its path names a folder to write into, for the tests
// that aim every writer at the same kinds of path.

#include <functional>
#include <string>
#include <vector>

#include "program_fixture.h"

namespace file_writers {

using program_test::json;

struct Writer {
  std::string id;
  bool folder;          // the path names a folder to write into
  std::string visible;  // a plain name for the write
  std::function<json(const std::string&)> request;
};

// Every writer, acting on `audio_track` and its clip `clip`. The last one
// starts a new project, which replaces the one the others write.
inline std::vector<Writer> all(const json& audio_track, const json& clip) {
  using program_test::call;
  const auto command = [](std::string id, std::string key, json more = json::object()) {
    return [id, key, more](const std::string& path) {
      json params = more;
      params[key] = path;
      return call(id, params);
    };
  };
  const json replace{{"replace", true}};
  return {
      {"session.save", false, "saved.kelx", command("session.save", "path", replace)},
      {"session.save_as", false, "saved as.kelx", command("session.save_as", "path", replace)},
      {"session.save_copy", false, "copy.kelx", command("session.save_copy", "path", replace)},
      {"session.save_template", false, "template.kelx", command("session.save_template", "path", replace)},
      {"file.export_session_text", false, "info.txt", command("file.export_session_text", "path", replace)},
      {"file.export_selected_tracks_as_session", false, "tracks.kelx",
       command("file.export_selected_tracks_as_session", "path", json{{"replace", true}, {"tracks", {audio_track}}})},
      {"file.export_midi", false, "song.mid", command("file.export_midi", "path")},
      {"file.export_notation", false, "score.musicxml", command("file.export_notation", "path")},
      {"file.send_to_notation", false, "sent.musicxml", command("file.send_to_notation", "path")},
      {"file.print_score", false, "score.svg", command("file.print_score", "path")},
      {"file.export_clip_groups", false, "group.scgrp",
       command("file.export_clip_groups", "path", json{{"clips", {clip}}})},
      {"file.bounce_mix", false, "mix.wav", command("file.bounce_mix", "path", json{{"format", "wav"}})},
      {"track.save_preset", false, "preset.json", command("track.save_preset", "path", json{{"track", audio_track}})},
      {"ui.screenshot", false, "shot.png",
       [](const std::string& path) { return program_test::ui("ui.screenshot", {{"path", path}}); }},
      {"file.bounce_stems", true, "stems", command("file.bounce_stems", "dir")},
      {"file.export_clips", true, "clips", command("file.export_clips", "dir", json{{"clips", {clip}}})},
      {"track.bounce", true, "tracks", command("track.bounce", "dir", json{{"tracks", {audio_track}}})},
      {"setup.disk_allocation", true, "takes", command("setup.disk_allocation", "path")},
      {"session.new", false, "new.kelx", command("session.new", "path", replace)},
  };
}

}  // namespace file_writers
