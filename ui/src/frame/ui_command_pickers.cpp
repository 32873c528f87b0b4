/*
 * Opens a session or imports session data through a file picker, and decides which dialog answers
 * a shortcut. invoke_shortcut_dialog is the entry: it tries the two pickers, then app.dialogs, and
 * last the question about saving. A picker function returns false when no picker service is set,
 * which lets the id fall through to app.dialogs; what the user picks ends in a call on app or in
 * its status line.
 */
#include "davud/ui/frame/ui_command_pickers.h"

#include <nlohmann/json.hpp>

#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/dialogs_files.h"
#include "davud/ui/frame/hosts_dialogs.h"
#include "davud/ui/sound_app.h"

namespace davud_ui::menus {

namespace {

// A path whose bytes are not valid UTF-8, as the status line names it.
bool valid_utf8(std::string_view text) {
  // The JSON writer throws on invalid UTF-8 under its default strict handling, so serialising the
  // text is the test.
  try {
    (void)nlohmann::json(std::string(text)).dump();
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

std::string quoted_text(std::string_view text) {
  // Bad bytes are replaced instead of throwing, so a path that failed valid_utf8 can still be
  // shown, inside JSON quotes.
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// The pickers are shown beside the window and answer in a later frame; the
// window goes on drawing, playing and answering meanwhile.
bool browse_to_open(SoundApp& app) {
  if (!app.services.open_file) return false;
  // The callback keeps app by reference, so app must outlive the open picker. No path means
  // nothing was chosen, and nothing changes.
  app.services.open_file("session.open", {}, [&app](std::optional<std::filesystem::path> path) {
    if (path) frame::open_path(app, *path);
  });
  return true;
}

bool browse_to_import(SoundApp& app) {
  if (!app.services.open_file) return false;
  app.services.open_file("file.import_session_data", {}, [&app](std::optional<std::filesystem::path> path) {
    if (!path) return;
    const std::string text = path->string();
    if (!valid_utf8(text)) {
      app.status = quoted_text(text) + " is not valid Unicode";
      return;
    }
    auto imported = app.run("file.import_session_data", nlohmann::ordered_json{{"path", text}});
    if (!imported) {
      app.status = imported.error();
      return;
    }
    // Stays 0 unless the answer is an object holding a `tracks` array.
    std::size_t count = 0;
    if (imported->is_object()) {
      if (auto tracks = imported->find("tracks"); tracks != imported->end() && tracks->is_array()) count = tracks->size();
    }
    app.status = std::to_string(count) + " tracks imported";
  });
  return true;
}

bool invoke_shortcut_dialog(SoundApp& app, std::string_view id) {
  if (id == "session.open" && browse_to_open(app)) return true;
  if (id == "file.import_session_data" && browse_to_import(app)) return true;
  if (id == "ui.new_tracks_dialog" || id == "ui.bounce_dialog") {
    return app.dialogs->open_for_command(app.core, id == "ui.bounce_dialog" ? "file.bounce_mix" : "track.new");
  }
  if (app.dialogs->open_for_command(app.core, id)) return true;
  return frame::ask_to_save(app, id, nlohmann::ordered_json::object());
}

}  // namespace davud_ui::menus
