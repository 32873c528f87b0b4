#pragma once
// When the open document goes to the autosave writer: a save job on every new
// revision of a changed document (the writer writes the newest at most once a
// second), a written copy every two minutes while work is unsaved, the last
// one at exit; and the texts of bringing back what an earlier run left.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "davud/engine/autosave/autosaver.h"
#include "davud/ui/app/autosave_state.h"
#include "davud/ui/app/plugin_state.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::app::autosave {

// Frame step after the session is published: shows a writer failure, then
// queues the document when its revision changed and it is dirty (or a
// recording runs), or has the autosave deleted when it is clean again.
void schedule(SoundApp& app);

// Frame step: writes (and waits for) a copy when the period has passed since
// the last one and there is unsaved work, unless a recording runs.
void timed(SoundApp& app);

// The runner's step before a save: the audio of the autosave is held for
// the save (the writer writes none of its own meanwhile), and the document
// is first autosaved whole, its session text and the float copies of its
// audio, so that what the save is to keep is recoverable at every instant
// of it and the save takes those copies in rather than writing them again.
// None without a save or a writer.
std::optional<davud_engine::autosave::Autosaver::AudioHold> before_save(SoundApp& app, std::string_view id);

// The runner's follow-up of a command that succeeded: a new document, or a
// save that leaves the document clean, deletes the autosave.
void after_command(SoundApp& app, std::string_view id);

// "Autosave failed: {}"
std::string failed_text(std::string_view error);
// The status after a recovery, with the number of audio files that could not be found.
std::string recovered_text(std::string_view name, std::size_t missing);
// "Couldn't recover “{}”: {}"
std::string not_recovered_text(std::string_view name, std::string_view error);
inline constexpr std::string_view kStopRecordingFirst = "Stop recording before recovering other work.";

}  // namespace davud_ui::app::autosave
