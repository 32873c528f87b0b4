#pragma once
// What the frame hands the features that need more of the application than
// its core: the program's own panel views for the dock areas, each panel
// wired to the feature that draws it, and the audio editor's playback and
// scripted input.

#include "davud/ui/audio_editor/window.h"
#include "davud/ui/docking/content.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::frame {

// The edit window, its side lists, the NoteGrid, the markers and the undo
// history, drawn for `app`, which must outlive the views.
docking::PanelViews program_views(SoundApp& app);

// The audio editor's host over `app`, which must outlive it.
audio_editor::Host audio_editor_host(SoundApp& app);

}  // namespace davud_ui::frame
