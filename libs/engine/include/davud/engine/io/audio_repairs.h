#pragma once
// The engine's repair of damaged audio: each step, on the engine's thread,
// looks for audio of the session whose cache was found damaged (by the
// read-ahead, a bounce, a save, the waveform, any reader), makes it again
// on a thread of its own (never the engine's, never the audio thread), and
// puts what was made in place of the damaged audio everywhere the engine
// keeps it. The user is told when the damage is found and what became of
// the audio; whoever shows the texts needs nothing else. A project's own
// file in its "Audio Files" written anew (by the user or another program,
// while the program was closed or since it was read) is no damage: it is
// read again as it is now, put in place the same way and told once.

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "davud/engine/io/damaged_audio.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::io::damaged {

// What to tell the user since the last step, oldest first, and whether any
// audio is still being made again (another step is due soon).
struct Told {
  std::vector<std::string> texts;
  bool under_way = false;
};

class Repairs {
 public:
  Repairs() = default;
  // Waits for the repairs under way.
  ~Repairs() = default;
  Repairs(const Repairs&) = delete;
  Repairs& operator=(const Repairs&) = delete;

  // Takes in the repairs finished, starts one for each damaged audio object
  // newly found in `engine`'s session.
  Told step(Engine& engine);

  // Audio a writer on the engine's thread (a save) made again itself: put
  // in place everywhere the engine keeps `found.audio`, and told at the next step.
  void made_again(Engine& engine, const Damaged& found, const trusted_audio::Remade& remade);

  // `text`, of audio made again elsewhere (an open), told at the next step.
  void tell(std::string text);

 private:
  // One damaged audio object: being made again, or (its outcome gone) told
  // that it could not be, and kept so while the session holds it.
  struct Repair {
    Damaged found;
    std::future<std::expected<trusted_audio::Remade, std::string>> outcome;
    // A project's file written anew being read as it is now; none for damaged audio.
    std::optional<std::filesystem::path> new_version;
  };
  // Puts `remade` in place of `found.audio`; the text to tell when anything held it.
  static std::optional<std::string> put_in_place(Engine& engine, const Damaged& found,
                                                 const trusted_audio::Remade& remade);

  // Starts reading again each project's own file of the session found to be
  // a new version since its audio was read; tells those an open took so.
  void watch_new_versions(Engine& engine, std::vector<std::string>& texts);

  std::vector<Repair> repairs_;
  std::vector<std::string> told_;
  // The project's files are looked at about once a second, not every step.
  std::chrono::steady_clock::time_point watched_{};
};

}  // namespace davud_engine::io::damaged
