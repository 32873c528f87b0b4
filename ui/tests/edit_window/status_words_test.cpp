#include "davud/ui/edit_window/status_words.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "davud/engine/cmd/command.h"
#include "davud/engine/error.h"
#include "davud/ui/i18n/lang.h"
#include "davud/ui/i18n/translate.h"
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

// Why a command is not available is said in the interface's language, after
// the command's name as the menus give it: every reason the engine gives
// (each row's predicate, as a new project answers them all, and the two the
// engine adds itself) has a row of the table.
TEST(StatusWords, ReasonsACommandIsNotAvailableAreTranslated) {
  namespace i18n = davud_ui::i18n;
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  const davud_ui::edit_window::Host host = davud_ui::frame::edit_window_host(app);
  std::set<std::string> reasons = {"stop recording first", "the scan was stopped"};
  for (const auto& row : davud_engine::cmd::command_specs()) {
    if (row.enabled == nullptr) continue;
    if (const auto answer = row.enabled(app.engine); !answer) reasons.insert(answer.error());
  }
  EXPECT_GT(reasons.size(), 10U) << "a new project answers most predicates no";
  for (const auto lang : {i18n::Lang::De, i18n::Lang::Ru}) {
    i18n::CURRENT.store(static_cast<std::uint8_t>(lang));
    for (const std::string& reason : reasons) {
      const std::string text = EngineError::not_available("edit.undo", reason).display();
      const std::string said = status_words(text, host.ui_command_label);
      EXPECT_FALSE(i18n::tr_or_none(reason).empty()) << reason;
      EXPECT_EQ(said, std::string(i18n::tr("Undo")) + ": " + std::string(i18n::tr(reason))) << reason;
    }
  }
  i18n::CURRENT.store(0);
  EXPECT_EQ(status_words(EngineError::not_available("edit.undo", "nothing to undo").display(), host.ui_command_label),
            "Undo: nothing to undo");
}

// A refusal's reason, given in words rather than about parameters, is said in
// the interface's language too where the table has its row.
TEST(StatusWords, RefusalsAreSaidInTheLanguageShown) {
  namespace i18n = davud_ui::i18n;
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  const davud_ui::edit_window::Host host = davud_ui::frame::edit_window_host(app);
  const std::pair<const char*, const char*> refusals[] = {
      {"file.import_audio", "audio files go on audio tracks"},
      {"edit.paste", "audio clips go on audio tracks"},
      {"mix.record_arm", "the Master track cannot be record-enabled"},
      {"track.move_to_folder", "the Master track cannot go into a folder"},
      {"track.output", "the Master track cannot send its output to a bus"},
  };
  for (const auto lang : {i18n::Lang::De, i18n::Lang::Ru}) {
    i18n::CURRENT.store(static_cast<std::uint8_t>(lang));
    for (const auto& [id, reason] : refusals) {
      EXPECT_FALSE(i18n::tr_or_none(reason).empty()) << reason;
      const std::string said = status_words(EngineError::bad_params(id, reason).display(), host.ui_command_label);
      const std::string name(i18n::tr(davud_engine::cmd::find_command(id)->label));
      EXPECT_EQ(said, name + ": " + std::string(i18n::tr(reason))) << reason;
    }
  }
  i18n::CURRENT.store(0);
}

// A refusal composed of its parts (the command's name, the values it needs,
// where they are given, the reason) is said whole in the language shown; a
// part the table has no row for gives way to a plain sentence rather than
// leaving English in it.
TEST(StatusWords, ComposedRefusalsHoldNoEnglish) {
  namespace i18n = davud_ui::i18n;
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  const davud_ui::edit_window::Host host = davud_ui::frame::edit_window_host(app);
  struct Case {
    i18n::Lang lang;
    EngineError error;
    const char* shown;
  };
  const Case cases[] = {
      {i18n::Lang::Ru, EngineError::bad_params("mix.new_bus", "`name` required"),
       "\u041d\u043e\u0432\u0430\u044f \u0448\u0438\u043d\u0430: \u043d\u0443\u0436\u043d\u043e "
       "\u0443\u043a\u0430\u0437\u0430\u0442\u044c \u0438\u043c\u044f: \u043e\u043d\u0438 "
       "\u0437\u0430\u0434\u0430\u044e\u0442\u0441\u044f \u043d\u0430 \u043a\u0430\u043d\u0430\u043b\u0430\u0445 "
       "\u041c\u0438\u043a\u0448\u0435\u0440\u0430"},
      {i18n::Lang::De, EngineError::bad_params("mix.volume", "`db` or `delta_db` required"),
       "Lautst\u00e4rke festlegen braucht den Pegel oder die Pegel\u00e4nderung: sie werden auf den Kanalz\u00fcgen der "
       "Konsole eingestellt"},
      {i18n::Lang::De, EngineError::bad_params("markers.edit", "unknown marker (give `number`, `id` or `name`)"),
       "Marker bearbeiten: unbekannter Marker"},
      {i18n::Lang::Ru, EngineError::bad_params("markers.edit", "unknown marker (give `number`, `id` or `name`)"),
       "\u0418\u0437\u043c\u0435\u043d\u0438\u0442\u044c \u043c\u0430\u0440\u043a\u0435\u0440: "
       "\u043d\u0435\u0438\u0437\u0432\u0435\u0441\u0442\u043d\u044b\u0439 \u043c\u0430\u0440\u043a\u0435\u0440"},
      // Three values, the last joined by "and".
      {i18n::Lang::De, EngineError::bad_params("session.save", "`path`, `name` and `at` required"),
       "Projekt speichern braucht den Pfad, den Namen und die Position"},
      // No row for the value or the reason: the plain sentence, in the language shown.
      {i18n::Lang::De, EngineError::bad_params("session.save", "`zzz_not_a_word` required"),
       "Projekt speichern lie\u00df sich mit den \u00fcbergebenen Angaben nicht ausf\u00fchren"},
      {i18n::Lang::De, EngineError::bad_params("session.save", "a reason nobody translated"),
       "Projekt speichern lie\u00df sich mit den \u00fcbergebenen Angaben nicht ausf\u00fchren"},
      {i18n::Lang::De, EngineError::not_available("edit.undo", "a reason nobody translated"),
       "Widerrufen ist nicht verf\u00fcgbar"},
      // English keeps every reason as the engine gives it.
      {i18n::Lang::En, EngineError::bad_params("session.save", "a reason nobody translated"),
       "Save Project: a reason nobody translated"},
      {i18n::Lang::En, EngineError::bad_params("session.save", "`path`, `name` and `at` required"),
       "Save Project needs the path, the name and the position"},
  };
  for (const auto& c : cases) {
    i18n::CURRENT.store(static_cast<std::uint8_t>(c.lang));
    EXPECT_EQ(status_words(c.error.display(), host.ui_command_label), c.shown) << c.error.display();
  }
  i18n::CURRENT.store(0);
}

// What the program says as audio devices come and go reads in the language
// shown; a device keeps its maker's name (one called "Audio" too), the silent
// clock's own name is said in the language.
TEST(StatusWords, DeviceNewsIsSaidInTheLanguageShown) {
  namespace i18n = davud_ui::i18n;
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  const davud_ui::edit_window::Host host = davud_ui::frame::edit_window_host(app);
  struct Case {
    i18n::Lang lang;
    const char* english;
    const char* shown;
  };
  const Case cases[] = {
      {i18n::Lang::De, "\u201cUSB Mic\u201d was disconnected. Now using \u201cNo audio device (silent)\u201d.",
       "\u201eUSB Mic\u201c wurde getrennt. Jetzt wird \u201eKein Audioger\u00e4t (stumm)\u201c verwendet."},
      {i18n::Lang::De, "Audio: now using \u201cAudio\u201d, the system's output.",
       "Audio: Jetzt wird \u201eAudio\u201c verwendet, der Ausgang des Systems."},
      {i18n::Lang::De, "Audio: now using \u201cSpeakers\u201d.", "Audio: Jetzt wird \u201eSpeakers\u201c verwendet."},
      {i18n::Lang::De, "\u201cUSB Mic\u201d is connected again and in use.",
       "\u201eUSB Mic\u201c ist wieder verbunden und in Gebrauch."},
      {i18n::Lang::Ru, "\u201cUSB Mic\u201d connected. Pick it in Studio \u203a Settings \u203a Audio to use it.",
       "\u00abUSB Mic\u00bb \u043f\u043e\u0434\u043a\u043b\u044e\u0447\u0435\u043d\u043e. "
       "\u0412\u044b\u0431\u0435\u0440\u0438\u0442\u0435 \u0435\u0433\u043e \u0432 "
       "\u0421\u0442\u0443\u0434\u0438\u044f \u203a \u041d\u0430\u0441\u0442\u0440\u043e\u0439\u043a\u0438 "
       "\u203a \u0410\u0443\u0434\u0438\u043e, \u0447\u0442\u043e\u0431\u044b "
       "\u0438\u0441\u043f\u043e\u043b\u044c\u0437\u043e\u0432\u0430\u0442\u044c."},
      {i18n::Lang::De, "Audio: \u201cUSB Mic\u201d at 44100 Hz, the project's sample rate.",
       "Audio: \u201eUSB Mic\u201c mit 44100 Hz, der Abtastrate des Projekts."},
      {i18n::Lang::En, "\u201cUSB Mic\u201d is connected again and in use.",
       "\u201cUSB Mic\u201d is connected again and in use."},
  };
  for (const Case& c : cases) {
    i18n::CURRENT.store(static_cast<std::uint8_t>(c.lang));
    EXPECT_EQ(status_words(c.english, host.ui_command_label), c.shown) << c.english;
  }
  i18n::CURRENT.store(0);
}

}  // namespace status_words_test
