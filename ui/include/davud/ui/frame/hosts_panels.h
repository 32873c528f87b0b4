#pragma once
// What the frame hands the panels, the command palette, the assistant and
// the device pages besides the application's core: each feature's own
// record, filled from the application object, which must outlive it.

#include "davud/ui/audio_ui/devices.h"
#include "davud/ui/palette/palette.h"
#include "davud/ui/panels/midi_editor/midi_editor.h"
#include "davud/ui/panels/processor_window/host.h"
#include "davud/ui/panels/studio_windows/extra_windows.h"
#include "davud/ui/panels/studio_windows/host.h"
#include "davud/ui/panels/video_window.h"
#include "davud/ui/panels/windows/tool_windows.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::frame {

// The device pages' host: the device watch's list and the audio side's rebuilding.
audio_ui::Host audio_ui_host(SoundApp& app);

// The command palette's host: its text and row, and the menu items it runs.
palette::Host palette_host(SoundApp& app);

// The MIDI windows' host: their state, the scripted zoom, the pending dialog and the keys' focus.
panels::midi_editor::Host midi_editor_host(SoundApp& app);

// The processor windows' host: the frame passes, the file pickers, the presets folder and applying an effect.
panels::plugins::Host processor_host(SoundApp& app);

// The studio windows' host: the keyboard's state, the disk readings and the instruments on offer.
panels::studio_windows::Host studio_host(SoundApp& app);

// The extra windows' host: what they handed the toolkit, their requests, the scale and the meters.
panels::extra_windows::Host extra_windows_host(SoundApp& app);

// The video windows' host: the video pool, the picture's size and where light copies may go.
panels::video_window::Host video_host(SoundApp& app);

// The tool windows' host, with the windows of other features drawn among them.
panels::windows::Host tool_windows_host(SoundApp& app);

}  // namespace davud_ui::frame
