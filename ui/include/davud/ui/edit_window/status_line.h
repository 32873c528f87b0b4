#pragma once
// The status line at the foot of the edit window: for a short time what
// just happened (a command's label, "Undone: ..." or "Redone: ..." after an
// undo or redo, or the application's status text, held longer and flashing
// red when a warning comes again). It watches the undo and redo lists and
// the status text and never changes the document.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "davud/ui/edit_window/host.h"
#include "davud/ui/widgets/colours.h"

namespace davud_ui::edit_window {

inline constexpr double kMessageHold = 2.0;     // seconds
inline constexpr double kWarningHold = 6.0;     // seconds
inline constexpr double kFadeOut = 0.3;         // seconds at the end of the hold
inline constexpr double kBlinkHalfPeriod = 0.36;  // seconds
inline constexpr int kBlinkHalfPeriods = 6;
inline constexpr double kFadeFrameSeconds = 1.0 / 60.0;  // between two steps of the fade
inline constexpr float kStatusOpacity = 0.85F;
inline constexpr std::size_t kMaxShownChars = 1024;

// The status line's memory between frames.
struct StatusLine {
  bool blink = false;
  double blink_since = 0.0;
  std::string seen_status;
  std::string shown;
  std::optional<std::string> seen_undo;
  std::optional<std::string> seen_redo;
  std::uint64_t seen_undos = 0;
  std::uint64_t seen_redos = 0;
  // The newest undo step last seen, held weakly: a new step named as the
  // last is another one.
  std::weak_ptr<const void> seen_step;
  double shown_at = 0.0;
  std::uint64_t seen_warnings = 0;
  std::uint64_t seen_posts = 0;
  bool warning = false;
};

// What the status line watches, as it stands this frame.
struct StatusInputs {
  std::string status;
  std::uint64_t warnings = 0;
  std::optional<std::string> undo;  // label of the newest undo step
  std::optional<std::string> redo;  // label of the newest redo step
  std::uint64_t undos = 0;          // undos run so far
  std::uint64_t redos = 0;          // redos run so far
  std::uint64_t posts = 0;          // results posted so far, each told even when worded as the last
  std::shared_ptr<const void> step;  // the newest undo step's own record, told when new even if named as the last
};

// The memory of the first frame: what is there already is not announced.
StatusLine first_status_line(const StatusInputs& inputs);
// Takes this frame's inputs at input time `now`.
void step_status_line(StatusLine& line, const StatusInputs& inputs, double now);

// What to draw this frame: the text and its premultiplied colour.
struct StatusText {
  std::string text;
  widgets::Rgba colour;
};
std::optional<StatusText> status_text(const StatusLine& line, double now, bool light);
// Seconds from `now` until the line looks other than it does now (the fade
// begins or takes its next step, a flash turns, the message goes); none while
// nothing is shown. A message standing still needs no frame until then.
std::optional<double> status_changes_in(const StatusLine& line, double now);

// Where the status line keeps its memory between frames.
std::uint32_t status_line_key();

// The inputs as the application holds them.
StatusInputs status_inputs(const Host& host);
// Draws the status line into the current window's content region, updates
// its memory and asks for the frame at which it next looks different.
void status_bar(const Host& host);

}  // namespace davud_ui::edit_window
