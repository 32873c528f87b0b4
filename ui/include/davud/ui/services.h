#pragma once
// The platform services the application object is given: file dialogs, the
// text fetch, the system sound panel and the machine's MIDI ports. A member
// left empty is a service this run does without; the UI leaves it out.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "davud/ui/midi_ports.h"

namespace davud_ui::services {

using Path = std::filesystem::path;

// (command id, extensions) -> the chosen file; none when cancelled.
using OpenFile = std::function<std::optional<Path>(std::string_view, const std::vector<std::string>&)>;
// (command id, suggested path) -> the chosen file; none when cancelled.
using SaveFile = std::function<std::optional<Path>(std::string_view, const Path&)>;
// (start folder) -> the chosen folder; none when cancelled.
using PickFolder = std::function<std::optional<Path>(const Path&)>;
// (URL) -> the text; shared because other threads (the update check) call it too.
using FetchText = std::shared_ptr<const std::function<std::optional<std::string>(std::string_view)>>;
using SoundPanel = std::function<void()>;

struct Services {
  OpenFile open_file;
  SaveFile save_file;
  PickFolder pick_folder;
  FetchText fetch_text;
  SoundPanel sound_panel;
  std::unique_ptr<MidiPorts> midi;
};

}  // namespace davud_ui::services
