#pragma once
// The small steps of the frame's logic pass that keep the toolkit and the
// process-wide look in step with the settings document: the clipboard mark
// after a copy, the language, the undo depth, the fonts (handed over one
// frame and in effect the next), the track look and the theme.

#include "davud/ui/app/merge_expiry.h"

namespace davud_ui {
class SoundApp;
class Window;
}  // namespace davud_ui

struct ImGuiContext;

namespace davud_ui::app::frame {

// The text put on the system clipboard after a cut or copy: the material
// itself stays on the program's own clipboard.
inline constexpr const char* kClipboardMark = "DAVUD";
// The deepest undo history the user may ask for.
inline constexpr unsigned kMaxUndoLevels = 64;

// After "edit.cut" or "edit.copy": the mark goes on the system clipboard.
void clipboard_mark(SoundApp& app);
// Makes the settings' language current; a switch to or from Chinese or
// Japanese with fonts in effect hands over font definitions for its script.
void language(SoundApp& app, Window& window);
// Warns, once per new failure, that decoded audio is kept in memory because
// its cache could not be written.
void cache_warnings(SoundApp& app);
// Shows in the status line what the engine tells of damaged audio (found,
// made again, or not), and draws again while it is being made again.
void damaged_audio(SoundApp& app, Window& window);
// Clamps the undo depth to 1 ..= 64 and trims the engine's history to it.
void undo_depth(SoundApp& app);
// Hands the font definitions over once; they are in effect from the next frame.
void fonts(SoundApp& app, Window& window);
// The track look for the painters.
void track_look(SoundApp& app);
// Applies the light or dark theme when it is not the one in effect.
void theme(SoundApp& app, ImGuiContext& context);

// When the open document's file changed, it goes first in the recent
// projects and the settings are saved.
void recent_projects(SoundApp& app);

// A space bar pressed in a hosted plug-in editor's window starts or stops
// the transport, unless a modal dialog waits for an answer.
void space_bar(SoundApp& app);

// While the main window is minimised or hidden, the pointer buttons and keys
// it held are let go (their release may never reach it); a fader or
// send-level drag of the timeline ends once no button is held. Returns what
// keeps a merged run of edits open this frame.
merge_expiry::Holds focus_and_gestures(SoundApp& app, const Window& window);
// Whether the window system has the main window out of sight: minimised, or
// hidden while not known to be shown.
bool window_inactive(const Window& window);
// Ends the engine's merged run once it has been quiet and nothing holds it
// (the run last seen is kept in the toolkit's memory between frames).
void expire_merge(SoundApp& app, double now, merge_expiry::Holds holds);

// How long the window may sleep before the next frame.
inline constexpr double kIdleFrameSeconds = 1.0;
inline constexpr double kEditorFrameSeconds = 0.03;      // a hosted editor is open
inline constexpr double kMixerLiveFrameSeconds = 0.016;  // playing, armed or monitoring, console shown
inline constexpr double kEditLiveFrameSeconds = 0.033;   // the same with the edit window
// Asks the window for the next frame: at least once a second, more often
// while an editor is open or the transport or an input is live.
void next_frame(SoundApp& app, Window& window);

// A screenshot waiting to be issued, or scripted input on its way, keeps the
// frame painting while the main window is minimised or hidden, and asks for
// the next frame: they are delivered even then.
void paint_while_hidden(SoundApp& app, Window& window);

// Before the toolkit's frame: installs font definitions handed over by the
// logic pass of the previous frame, or empties the atlas of its glyphs when a
// pass asked for that (the atlas may not change inside a frame).
void install_pending_fonts(SoundApp& app, ImGuiContext& context);

}  // namespace davud_ui::app::frame
