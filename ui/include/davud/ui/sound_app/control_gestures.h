#pragma once
// The control methods that operate the window as a user would (ui.move,
// ui.click, ui.drag, ui.scroll, ui.zoom, ui.text, ui.key): each turns its
// parameters into scripted input events, queues them for the window and holds
// its reply back until the last of them has reached the toolkit.

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/ui/control.h"
#include "davud/ui/synthetic_input.h"

namespace davud_ui::control {

using GestureClock = std::chrono::steady_clock;

// Events that may wait for the window at once.
inline constexpr std::size_t kMaxQueuedEvents = 4096;
// How long a request waits for its events to be delivered.
inline constexpr std::chrono::seconds kGestureWait{15};
// Limits of the parameters.
inline constexpr std::size_t kMaxTextBytes = 65536;
inline constexpr std::uint32_t kMaxSteps = 200;

// One request whose events are waiting.
struct GestureAck {
  std::shared_ptr<ControlRequest> reply;  // answered and emptied when used
  GestureClock::time_point deadline;
  nlohmann::json response;  // the complete reply, sent on delivery
  std::uint64_t remaining = 0;  // events of the request not yet delivered
  // ui.drop: files that arrive as the window's own drop once the pointer is there.
  std::vector<std::filesystem::path> drops;
};

// The parameters the gesture methods share.
struct GestureParams {
  float x = 0.0f;
  float y = 0.0f;
  std::uint32_t steps = 8;
};
GestureParams gesture_params(const nlohmann::json& params);

// The modifier flags of a request (`cmd` or `command`, `ctrl`, `alt`, `shift`).
synthetic::Mods mods(const nlohmann::json& params);

// A key by the toolkit's key names, in any ASCII case, or one of the aliases
// (esc, escape, tab, enter, return, space, home, end, =).
std::optional<ImGuiKey> key_named(std::string_view name);

// A gesture method's events and the result to send once they are delivered;
// an error text when the parameters are refused. Nothing for another method.
struct Gesture {
  std::vector<synthetic::Event> events;
  nlohmann::json result;
  std::vector<std::filesystem::path> drops;  // files dropped where the pointer ends
};
std::optional<std::expected<Gesture, std::string>> gesture_for(std::string_view method,
                                                               const nlohmann::json& params);

// The application's scripted input, the requests waiting for theirs to
// arrive (in queue order), and the files dropped on the window.
struct Gestures {
  synthetic::Feed& synthetic;
  std::deque<GestureAck>& acks;
  std::vector<std::filesystem::path>& dropped_files;
};

// Queues the events and defers the request's reply; a reply now only when the
// queue has no room for all of them.
std::optional<nlohmann::json> queue_reply(const Gestures& gestures, ControlRequest& request, Gesture gesture,
                                          GestureClock::time_point now);

// Acknowledges `count` delivered events, answering the requests they complete in order.
void synthetic_delivered(const Gestures& gestures, std::uint64_t count);

// When any waiting request is past its deadline, fails every waiting request
// and drops all scripted input, letting go of whatever it held down.
void expire_gestures(const Gestures& gestures, GestureClock::time_point now);

}  // namespace davud_ui::control
