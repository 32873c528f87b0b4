/*
 * Supplies the tour's clips, each a title and a text joined by position to an animation from
 * clip_animation. The table is built at the first call of clips() and shared by all later ones.
 */
#include "davud/ui/tour/clips.h"

#include <array>

namespace davud_ui::tour {

namespace {

struct Words {
  std::string_view title;
  std::string_view text;
};

// The position is the only link between words and animation: entry i is shown with
// clip_animation(i). Moving or inserting an entry means changing the animations' order in step, or
// a text appears beside the wrong picture.
constexpr std::array<Words, 16> kWords{{
    {"Edit on the Timeline", "Move, trim and fade clips with one tool. A click on a fade selects it; Delete removes it."},
    {"Mix on the Console", "Every track on a channel strip. Select several faders and they move together."},
    {"Write Automation",
     "In Write, Touch or Latch a move of the fader is recorded, with its level shown over the knob."},
    {"Draw Automation",
     "Shape the volume, pan or mute line. A click picks a point, Delete removes it; drag to select several."},
    {"Play and Edit MIDI", "Notes, velocity and controller lanes in one editor."},
    {"Convert MIDI to Audio",
     "One command renders a MIDI track through its instrument into an audio track right below."},
    {"Export and Share", "WAV, AIFF, FLAC or MP3. When the export ends, a link for your client is ready to copy."},
    {"Three Consoles",
     "Right-click the master strip and choose Kestra, Zenk6 or Coriel: each console has its own panel and its own "
     "sound."},
    {"Edit in the Audio Editor",
     "Select part of a clip on its waveform and raise its volume with the fader: the waveform grows as you go."},
    {"Mix to Picture",
     "Import a movie: it plays in its own window, in sync with the Timeline, while you build the sound design under "
     "it."},
    {"Record a Drum Kit",
     "Arm every mic of the kit and press Record: each take grows on its own track while the song plays."},
    {"Click and Count-In",
     "Turn the click on, pick its accent, and set its level, its sounds and the count-in in one window."},
    {"DAVUD Assist",
     "Analyze measures loudness and peaks; Smart Mix balances the tracks by role, all in one Undo step."},
    {"AI Session",
     "Add a drummer and a bassist that play in the song's key and chords, then press Play to hear the band."},
    {"Notes on the Timeline",
     "Tick Note by the rulers and write on each track; a right-click sets its color and size. The same note opens "
     "in a window."},
    {"VU or Peak Meter",
     "Right-click the output meters: the pair of VUs becomes a peak meter with its dB reading, and back."},
}};

std::array<Clip, 16> clip_table() {
  std::array<Clip, 16> out{};
  // Runs over kWords but writes into out, so both arrays must keep the same length of 16.
  for (std::size_t i = 0; i < kWords.size(); ++i) out[i] = Clip{kWords[i].title, kWords[i].text, clip_animation(i)};
  return out;
}

}  // namespace

// The static table is filled once, even if several threads call first at the same time, and it
// lives until the program ends. Callers may therefore keep the span.
std::span<const Clip> clips() {
  static const std::array<Clip, 16> table = clip_table();
  return table;
}

}  // namespace davud_ui::tour
