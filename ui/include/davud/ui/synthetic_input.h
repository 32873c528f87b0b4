#pragma once
// Scripted input for the UI: pointer moves, clicks, wheel turns, text and keys
// that another program (or a test) asks for, fed to Dear ImGui through its own
// input event queue, one small batch a frame, so the UI sees them exactly as it
// would see a user's input.
//
// Per frame: `before_frame` between the platform backend's new frame and
// ImGui::NewFrame (the backend has queued the frame's real input by then), and
// `after_begin` after ImGui::NewFrame, which tells how many scripted events
// the toolkit took in.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <imgui.h>

namespace davud_ui::synthetic {

// Modifier keys held with an event. `command` is the platform's command key
// (Ctrl here); `mac_cmd` maps to the Super key.
struct Mods {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool mac_cmd = false;
  bool command = false;
  bool operator==(const Mods&) const = default;
};

enum class Button : std::uint8_t { Primary, Secondary };
enum class WheelUnit : std::uint8_t { Point, Line };
enum class WheelPhase : std::uint8_t { Start, Move, End };
enum class WheelSource : std::uint8_t { Wheel, Trackpad };

// Positions are in points relative to the main window's top left corner.
struct PointerMoved {
  std::array<float, 2> pos{};
  bool operator==(const PointerMoved&) const = default;
};
struct PointerButton {
  std::array<float, 2> pos{};
  Button button = Button::Primary;
  bool pressed = false;
  Mods mods;
  bool operator==(const PointerButton&) const = default;
};
struct Wheel {
  WheelUnit unit = WheelUnit::Line;
  std::array<float, 2> delta{};  // positive y scrolls the content down into view from above
  WheelPhase phase = WheelPhase::Move;
  WheelSource source = WheelSource::Wheel;
  Mods mods;
  bool operator==(const Wheel&) const = default;
};
// A pinch: above 1 zooms in. The toolkit has no such event: the UI reads it
// from `Feed::zoom_delta` in the frame it is delivered.
struct Zoom {
  float factor = 1.0f;
  bool operator==(const Zoom&) const = default;
};
struct Text {
  std::string text;
  bool operator==(const Text&) const = default;
};
struct Key {
  ImGuiKey key = ImGuiKey_None;
  bool pressed = false;
  Mods mods;
  bool operator==(const Key&) const = default;
};

using Event = std::variant<PointerMoved, PointerButton, Wheel, Zoom, Text, Key>;

// Points of a point-unit wheel turn that make one line of the toolkit's wheel.
inline constexpr float kPointsPerWheelLine = 40.0f;
// Frames, counting the one with scripted input, in which the user's own
// pointer input is dropped; it would otherwise pull the pointer away mid-gesture.
inline constexpr std::uint32_t kQuietPointerFrames = 6;
// The longest a frame counts on the toolkit's clock while a script plays.
inline constexpr float kScriptedFrameSeconds = 1.0f / 60.0f;
// How many frames in a row a batch is handed over again when the toolkit let
// go of it because the program lost the focus in the frame that took it.
inline constexpr std::uint32_t kFocusLossRetries = 3;

class Feed {
 public:
  // Appends events to the queue, in order.
  void push(std::span<const Event> events);
  void push(Event event);

  std::size_t queued() const { return queued_.size(); }
  // Events are waiting or a batch is on its way into the toolkit.
  bool busy() const { return !queued_.empty() || batch_.has_value(); }
  // A batch is on its way into the toolkit.
  bool in_flight() const { return batch_.has_value(); }
  // Frames are wanted: scripted input waits, or the frames after it that keep
  // the user's pointer out are still to run. Those run at once, so that the
  // user's own pointer counts again right after a script; were they left for
  // the next frames, however late, an idle program would drop the user's next
  // moves and clicks.
  bool wants_frames() const { return busy() || quiet_frames_ > 0; }
  // A scripted press has not been released yet.
  bool button_down() const { return button_down_; }
  // The product of the zoom factors delivered in this frame (1 without any).
  float zoom_delta() const { return zoom_delta_; }

  // Drops the user's pointer events while scripted input runs, then hands the
  // next batch to the toolkit's queue. A batch is one event, or a key press
  // with the release that follows it.
  void before_frame(ImGuiContext& context);
  // The number of scripted events the toolkit took in this frame (0 while the
  // current batch still waits in its queue, as a press and a release of one
  // key in one frame do, and while it is handed over again because the
  // program lost the focus in the frame that began taking it).
  std::size_t after_begin(ImGuiContext& context);

  // Forgets every waiting event and the batch on its way, and takes back
  // whatever it still held down: a press whose release will never come must
  // not leave a drag running. Without a context only the feed's own state goes.
  void cancel(ImGuiContext* context);

 private:
  void inject(ImGuiContext& context);
  void set_mods(ImGuiIO& io, const Mods& mods);
  void release_held(ImGuiContext& context);
  // Runs `add` and notes the ids of the events it put into the toolkit's queue.
  template <typename Add>
  void own(ImGuiContext& context, Add add);

  std::deque<Event> queued_;
  std::optional<std::vector<Event>> batch_;
  bool injected_ = false;
  std::vector<ImU32> injected_ids_;  // the toolkit's ids of the events the batch put in its queue
  std::vector<ImU32> own_ids_;       // every event of ours still in that queue
  std::uint32_t quiet_frames_ = 0;
  bool begun_ = false;               // the toolkit has taken the batch's first event
  std::uint32_t focus_retries_ = 0;  // hand-overs of the batch again after a focus loss
  bool button_down_ = false;
  std::array<bool, 2> buttons_held_{false, false};
  Mods held_mods_;
  float zoom_delta_ = 1.0f;
};

// The viewport of the toolkit under a point of the screen: the top one (most
// recently focused) of those that take input, or the main viewport.
ImGuiID viewport_at(ImGuiContext& context, ImVec2 screen_pos);

}  // namespace davud_ui::synthetic
