#pragma once
// The Export Mix form: the file row with its picker, the file type and its
// bit depth or MP3 rates, level and render switches, and the parameters of
// "file.bounce_mix" it hands over on Export. The rules it is built on are
// pure functions, so that they can be checked without a window.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "davud/audio-io/format.h"
#include "davud/model/session.h"
#include "davud/ui/dialogs/dialog.h"

namespace davud_ui {
struct AppCore;
}
namespace davud_ui::services {
struct Services;
}

namespace davud_ui::dialogs {

// The extension a file type is written with: "wav", "aif", "flac" or "mp3".
std::string_view write_extension(davud_audio_io::FileFormat format);

// The extension of the path's file name: the text after its last dot, when
// that dot is not the name's first character; none for "..".
std::optional<std::string> file_extension(std::string_view path);

// The path ending in the file type's extension. Only an audio extension is
// replaced ("Mix.flac" becomes "Mix.wav"); any other stays part of the name
// and the extension is added ("Take 1.5 final" becomes "Take 1.5 final.wav").
std::string with_audio_extension(std::string_view path, davud_audio_io::FileFormat format);

// A change of file type: the real-time switch follows a move across MP3, and
// an audio extension of the path follows the type.
void change_file_type(Bounce& form, davud_audio_io::FileFormat to);

// A path chosen with the picker: it becomes the path text, and its writable
// extension, if any, chooses the file type.
void take_chosen_path(Bounce& form, std::string chosen);

// Export needs a path that is not only white space.
bool export_enabled(const Bounce& form);

// The parameters of "file.bounce_mix" the form stands for.
Json export_params(const Bounce& form);

// What the Range row shows.
struct ExportRange {
  std::string name;    // "The selection" or "The whole project"
  std::string length;  // whole minutes, a colon and two-digit seconds
};
ExportRange export_range(const davud_model::session::Session& session);

// The file row: the path field and, with a save picker among `services`,
// "Browse…", whose answer (a later frame's) becomes the path and its type.
void bounce_file_row(AppCore& core, const services::Services& services, Bounce& form);

// Draws the form; the export parameters when the user exported this frame.
std::optional<Json> export_form(AppCore& core, const services::Services& services, Bounce& form, bool enter);

}  // namespace davud_ui::dialogs
