#pragma once
// The platform services the application object is given: file dialogs shown
// beside the window, the text fetch, the system sound panel and the machine's
// MIDI ports. A member left empty is a service this run does without; the UI
// leaves it out.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/ui/midi_ports.h"

namespace davud_ui::services {

using Path = std::filesystem::path;

// What a file dialog answers, on the UI thread in a later frame: the chosen
// path; none when the user cancelled it or it could not be shown.
using Chosen = std::function<void(std::optional<Path>)>;
// (command id, extensions, answer): shows the dialog and returns at once.
using OpenFile = std::function<void(std::string_view, const std::vector<std::string>&, Chosen)>;
// (command id, suggested path, answer): shows the dialog and returns at once.
using SaveFile = std::function<void(std::string_view, const Path&, Chosen)>;
// (start folder, answer): shows the dialog and returns at once.
using PickFolder = std::function<void(const Path&, Chosen)>;

// The file dialogs' answers on their way to the UI thread. A dialog is a
// program of its own, waited for on a thread of its own, so that the window
// keeps drawing, playing and answering while it is open; one at a time.
class DialogAnswers {
 public:
  // The UI thread: counts a dialog open; false when one already is.
  bool begin();
  // A dialog is open: begun, and its answer not yet delivered.
  bool showing() const;
  // Any thread: `then` runs with `answer` at the next delivery, and the
  // window is woken for it.
  void post(Chosen then, std::optional<Path> answer);
  // The UI thread, once a frame: runs the answers that came, in order; true
  // when any ran.
  bool deliver();

  // Asks the window for a frame from any thread; none in a run without one.
  void (*wake)() = nullptr;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<Chosen, std::optional<Path>>> ready_;
  bool open_ = false;
};

// Shows a dialog beside the window: `show` (the dialog program, waited for)
// runs on a thread named "file-dialog" and `then` takes its answer on the UI
// thread. While another dialog is open nothing is shown and `then` never
// runs: false.
bool show_beside(const std::shared_ptr<DialogAnswers>& answers, std::function<std::optional<Path>()> show, Chosen then);

// (URL) -> the text; shared because other threads (the update check) call it too.
using FetchText = std::shared_ptr<const std::function<std::optional<std::string>(std::string_view)>>;
using SoundPanel = std::function<void()>;

struct Services {
  OpenFile open_file;
  SaveFile save_file;
  PickFolder pick_folder;
  // Where the three above hand their answers; the frame delivers them.
  std::shared_ptr<DialogAnswers> answers = std::make_shared<DialogAnswers>();
  FetchText fetch_text;
  SoundPanel sound_panel;
  std::unique_ptr<MidiPorts> midi;
};

}  // namespace davud_ui::services
