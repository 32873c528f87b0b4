#include "davud/ui/edit_window/status_words.h"

#include <gtest/gtest.h>

#include "davud/engine/error.h"
#include "davud/ui/edit_window/host.h"
#include "davud/ui/frame/hosts_edit_window.h"
#include "davud/ui/sound_app.h"

namespace status_words_test {

using davud_engine::EngineError;
using davud_ui::edit_window::status_words;

// Each kind of engine error as the status line says it, from the text the
// engine gives (what every caller of a command puts in the status).
TEST(StatusWords, EngineErrorsReadAsWords) {
  // The application's own command labels, as the frame hands them to the status line.
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  const davud_ui::edit_window::Host host = davud_ui::frame::edit_window_host(app);
  const auto& ui_label = host.ui_command_label;
  struct Case {
    EngineError error;
    const char* shown;
  };
  const Case cases[] = {
      {EngineError::bad_params("markers.recall", "unknown marker (give `number`, `id` or `name`)"),
       "Go to Marker: unknown marker"},
      {EngineError::bad_params("session.save", "`path` required"), "Save Project needs the path"},
      {EngineError::bad_params("track.clipset_promote", "`track` required; `clipset` index required"),
       "Promote to Main Version needs the track and the version: drag across a version on the track's version "
       "lanes"},
      {EngineError::bad_params("mix.volume", "`db` or `delta_db` required"),
       "Set Volume needs the level or the level change: they are set on the Console's strips"},
      {EngineError::bad_params("edit.paste", "the clip is gone"), "Paste: the clip is gone"},
      {EngineError::not_available("edit.undo", "nothing to undo"), "Undo: nothing to undo"},
      {EngineError::not_available("edit.paste", "(needs `clipboard`)"), "Paste is not available"},
      {EngineError::internal("edit.paste", "std::bad_alloc"), "Paste failed; the log has the details"},
      {EngineError::unknown_command("nope.nothing"), "This command is not known"},
      {EngineError::bad_params("window.settings", "`page` unknown"), "Settings needs the page"},
      {EngineError::bad_params("no.such", "``"), "no.such could not be done with what it was given"},
      {EngineError::failed("Could not open a.wav: no such file"), "Could not open a.wav: no such file"},
      {EngineError::io("disk full (`x` is kept)"), "disk full (`x` is kept)"},
  };
  for (const auto& c : cases) EXPECT_EQ(status_words(c.error.display(), ui_label), c.shown) << c.error.display();
  EXPECT_EQ(status_words("", ui_label), "");
  EXPECT_EQ(status_words("Recovered \u201CSong\u201D.", ui_label), "Recovered \u201CSong\u201D.");
}

}  // namespace status_words_test
