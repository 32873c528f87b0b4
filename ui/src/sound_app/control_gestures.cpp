/*
 * Turns the `ui.*` control methods and their JSON parameters into synthetic input events, and
 * holds each reply back until its events have been delivered. gesture_for builds a gesture, and
 * queue_reply appends its events to the input queue together with an ack that counts them.
 * synthetic_delivered then settles the acks from the front, so acks and events must stay in the
 * same order. expire_gestures gives up on the whole queue once an ack has passed its deadline.
 */
#include "davud/ui/sound_app/control_gestures.h"

#include <algorithm>
#include <cmath>

namespace davud_ui::control {

namespace {

using Json = nlohmann::json;
using synthetic::Event;

// Gives a pointer into `params`, valid as long as `params` lives unchanged, or null when the key
// is absent or `params` is no object. The readers below build on this, so a missing field and one
// of the wrong type both end in their default.
const Json* field(const Json& params, const char* name) {
  if (!params.is_object()) return nullptr;
  auto found = params.find(name);
  return found == params.end() ? nullptr : &*found;
}

float number(const Json& params, const char* name, float fallback = 0.0f) {
  const Json* value = field(params, name);
  return value && value->is_number() ? value->get<float>() : fallback;
}

// Only a JSON true counts; 1 or "true" reads as false.
bool flag(const Json& params, const char* name) {
  const Json* value = field(params, name);
  return value && value->is_boolean() && value->get<bool>();
}

std::string text(const Json& params, const char* name) {
  const Json* value = field(params, name);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

// Changes just A to Z, so the result does not depend on the locale and bytes of UTF-8 text pass
// through untouched.
std::string lower_ascii(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Events are built in place: g++ 12 takes a moved variant that may hold a
// string for one read before it was written.
template <typename Kind>
void add(std::vector<Event>& events, Kind event) {
  events.emplace_back(std::in_place_type<Kind>, std::move(event));
}

// A gesture that starts with the pointer moving to (x, y).
Gesture moved_to(const GestureParams& at) {
  // Gestures with a position start from here, so the pointer is already at the place when a press,
  // wheel or zoom event follows. It also means they hold at least one event for their ack to
  // count.
  Gesture gesture{.events = {}, .result = Json::object()};
  add(gesture.events, synthetic::PointerMoved{{at.x, at.y}});
  return gesture;
}

Gesture click(const GestureParams& at, const Json& params) {
  // An unknown or missing button name means the primary button.
  const std::string button_name = text(params, "button");
  const auto button = button_name == "secondary" || button_name == "right" ? synthetic::Button::Secondary
                                                                            : synthetic::Button::Primary;
  // 0 or anything that is not a non-negative integer clicks once; three at most.
  std::uint64_t count = 1;
  if (const Json* value = field(params, "count"); value && value->is_number_unsigned()) {
    count = std::clamp<std::uint64_t>(value->get<std::uint64_t>(), 1, 3);
  } else if (value && value->is_number_integer() && value->get<std::int64_t>() >= 0) {
    count = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(value->get<std::int64_t>()), 1, 3);
  }
  const auto with = mods(params);
  Gesture gesture = moved_to(at);
  // Each click is a full press and release, so a count of 2 gives five events with the leading
  // move.
  for (std::uint64_t i = 0; i < count; ++i) {
    add(gesture.events, synthetic::PointerButton{{at.x, at.y}, button, true, with});
    add(gesture.events, synthetic::PointerButton{{at.x, at.y}, button, false, with});
  }
  return gesture;
}

Gesture drag(const GestureParams& at, const Json& params) {
  // A missing target coordinate reads as 0, so a drag given only to_x ends at y = 0 and not at its
  // starting height.
  const float to_x = number(params, "to_x");
  const float to_y = number(params, "to_y");
  const auto with = mods(params);
  Gesture gesture = moved_to(at);
  add(gesture.events, synthetic::PointerButton{{at.x, at.y}, synthetic::Button::Primary, true, with});
  // Counts from 1 to `steps` inclusive, so the last move has t = 1 and lands on the target before
  // the release. From x = 100 to 200 in 8 steps the moves go to 112.5, 125 and so on up to 200.
  // gesture_params keeps `steps` at 1 or more, which this division and those in scroll and zoom
  // rely on.
  for (std::uint32_t i = 1; i <= at.steps; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(at.steps);
    add(gesture.events, synthetic::PointerMoved{{at.x + (to_x - at.x) * t, at.y + (to_y - at.y) * t}});
  }
  // With "hold" no release is sent: the button stays down until a later gesture releases it.
  if (!flag(params, "hold")) {
    add(gesture.events, synthetic::PointerButton{{to_x, to_y}, synthetic::Button::Primary, false, with});
  }
  return gesture;
}

Gesture scroll(const GestureParams& at, const Json& params) {
  constexpr float kLimit = 100000.0f;
  const float steps = static_cast<float>(at.steps);
  // The limit applies to the whole distance, which is then shared out: dy = -400 in 8 steps
  // scrolls -50 per event.
  const float dx = std::clamp(number(params, "dx"), -kLimit, kLimit) / steps;
  const float dy = std::clamp(number(params, "dy"), -kLimit, kLimit) / steps;
  const auto with = mods(params);
  Gesture gesture = moved_to(at);
  using synthetic::Wheel;
  using synthetic::WheelPhase;
  using synthetic::WheelSource;
  using synthetic::WheelUnit;
  // Line scrolling imitates a mouse wheel, which sends bare moves. Any other unit is played as a
  // trackpad, whose moves are framed by a start and an end event with no distance, so the total
  // stays dx, dy.
  if (text(params, "unit") == "line") {
    for (std::uint32_t i = 0; i < at.steps; ++i) {
      add(gesture.events, Wheel{WheelUnit::Line, {dx, dy}, WheelPhase::Move, WheelSource::Wheel, with});
    }
    gesture.result = Json{{"source", "wheel"}};
    return gesture;
  }
  add(gesture.events, Wheel{WheelUnit::Point, {0, 0}, WheelPhase::Start, WheelSource::Trackpad, with});
  for (std::uint32_t i = 0; i < at.steps; ++i) {
    add(gesture.events, Wheel{WheelUnit::Point, {dx, dy}, WheelPhase::Move, WheelSource::Trackpad, with});
  }
  add(gesture.events, Wheel{WheelUnit::Point, {0, 0}, WheelPhase::End, WheelSource::Trackpad, with});
  gesture.result = Json{{"source", "trackpad"}};
  return gesture;
}

std::expected<Gesture, std::string> zoom(const GestureParams& at, const Json& params) {
  const Json* factor = field(params, "factor");
  // Written as not greater than zero, rather than as less or equal, so that a NaN is refused too.
  if (!factor || !factor->is_number() || !(factor->get<double>() > 0.0)) {
    return std::unexpected(std::string("ui.zoom needs a positive factor (> 1 zooms in)"));
  }
  const double clamped = std::clamp(factor->get<double>(), 0.001, 1000.0);
  // Zoom steps multiply, so each takes the steps-th root of the factor: a factor of 4 in 2 steps
  // sends 2 twice.
  const auto per = static_cast<float>(std::pow(clamped, 1.0 / static_cast<double>(at.steps)));
  Gesture gesture = moved_to(at);
  for (std::uint32_t i = 0; i < at.steps; ++i) add(gesture.events, synthetic::Zoom{per});
  return gesture;
}

std::expected<Gesture, std::string> typed(const Json& params) {
  std::string value = text(params, "text");
  // The limit counts UTF-8 bytes, not characters. Missing text still gives one event with an empty
  // string, so the ack has something to wait for.
  if (value.size() > kMaxTextBytes) return std::unexpected(std::string("ui.text is limited to 65536 bytes"));
  Gesture gesture{.events = {}, .result = Json::object()};
  add(gesture.events, synthetic::Text{std::move(value)});
  return gesture;
}

std::expected<Gesture, std::string> key(const Json& params) {
  const std::string name = text(params, "key");
  const auto found = key_named(name);
  if (!found) return std::unexpected("unknown key `" + name + "`");
  const auto with = mods(params);
  Gesture gesture{.events = {}, .result = Json::object()};
  add(gesture.events, synthetic::Key{*found, true, with});
  add(gesture.events, synthetic::Key{*found, false, with});
  return gesture;
}

// Files dropped at (x, y): the pointer moves there, then the paths arrive as
// a drop from the desktop would, in the frame the pointer is there.
std::expected<Gesture, std::string> dropped(const GestureParams& at, const Json& params) {
  const Json* paths = field(params, "paths");
  if (!paths || !paths->is_array() || paths->empty()) {
    return std::unexpected(std::string("ui.drop needs `paths`: a list of file paths"));
  }
  Gesture gesture = moved_to(at);
  for (const Json& path : *paths) {
    // One bad path refuses the whole drop; the gesture built so far is thrown away and no file
    // arrives.
    if (!path.is_string() || path.get<std::string>().empty()) {
      return std::unexpected(std::string("ui.drop: every path must be a non-empty text"));
    }
    // Paths are kept apart from the events: they travel with the ack, and synthetic_delivered
    // passes them on once the pointer move has been delivered.
    gesture.drops.emplace_back(path.get<std::string>());
  }
  gesture.result = Json{{"dropped", gesture.drops.size()}};
  return gesture;
}

}  // namespace

GestureParams gesture_params(const nlohmann::json& params) {
  GestureParams out{.x = number(params, "x"), .y = number(params, "y"), .steps = 8};
  // 0 becomes 1 and large values are cut to kMaxSteps, while a negative number, a fraction or a
  // string leaves the default of 8.
  if (const Json* steps = field(params, "steps")) {
    if (steps->is_number_unsigned()) {
      out.steps = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(steps->get<std::uint64_t>(), 1, kMaxSteps));
    } else if (steps->is_number_integer() && steps->get<std::int64_t>() >= 0) {
      out.steps = static_cast<std::uint32_t>(
          std::clamp<std::uint64_t>(static_cast<std::uint64_t>(steps->get<std::int64_t>()), 1, kMaxSteps));
    }
  }
  return out;
}

synthetic::Mods mods(const nlohmann::json& params) {
  synthetic::Mods out;
  out.command = flag(params, "cmd") || flag(params, "command");
  // Command also sets ctrl, so code that tests either flag sees the shortcut. It does not work
  // backwards: "ctrl" alone leaves `command` off.
  out.ctrl = flag(params, "ctrl") || out.command;
  out.alt = flag(params, "alt");
  out.shift = flag(params, "shift");
  return out;
}

std::optional<ImGuiKey> key_named(std::string_view name) {
  const std::string wanted = lower_ascii(name);
  // Keyboard keys only: gamepad, mouse and modifier entries are not keys to press.
  for (int key = ImGuiKey_NamedKey_BEGIN; key < ImGuiKey_GamepadStart; ++key) {
    if (lower_ascii(ImGui::GetKeyName(static_cast<ImGuiKey>(key))) == wanted) {
      return static_cast<ImGuiKey>(key);
    }
  }
  // Spellings that differ from ImGui's own names for these keys are tried after the table, so
  // "return" finds the key ImGui calls Enter.
  if (wanted == "esc" || wanted == "escape") return ImGuiKey_Escape;
  if (wanted == "return") return ImGuiKey_Enter;
  if (wanted == "=") return ImGuiKey_Equal;
  return std::nullopt;
}

// The two layers tell the caller different things: nullopt means the method is no gesture and may
// belong to another handler, while an error inside means it is a gesture with bad parameters.
std::optional<std::expected<Gesture, std::string>> gesture_for(std::string_view method,
                                                               const nlohmann::json& params) {
  const GestureParams at = gesture_params(params);
  if (method == "ui.move") return moved_to(at);
  if (method == "ui.click") return click(at, params);
  if (method == "ui.drag") return drag(at, params);
  if (method == "ui.scroll") return scroll(at, params);
  if (method == "ui.zoom") return zoom(at, params);
  if (method == "ui.text") return typed(params);
  if (method == "ui.key") return key(params);
  if (method == "ui.drop") return dropped(at, params);
  return std::nullopt;
}

std::optional<nlohmann::json> queue_reply(const Gestures& gestures, ControlRequest& request, Gesture gesture,
                                          GestureClock::time_point now) {
  // Tested before `request` is moved from, so on refusal the caller still owns it and can send the
  // returned error. A total of exactly kMaxQueuedEvents still fits. A result of nullopt means the
  // reply will come later, through the ack.
  if (gesture.events.size() + gestures.synthetic.queued() > kMaxQueuedEvents) {
    return err("synthetic input queue full: at most 4096 events may wait");
  }
  gestures.acks.push_back(GestureAck{.reply = std::make_shared<ControlRequest>(std::move(request)),
                                        .deadline = now + kGestureWait,
                                        .response = ok(std::move(gesture.result)),
                                        .remaining = gesture.events.size(),
                                        .drops = std::move(gesture.drops)});
  gestures.synthetic.push(gesture.events);
  return std::nullopt;
}

// `count` is the number of events just delivered and is spent on the acks from the front. With
// acks waiting for 3 and 5 events, a count of 4 answers the first and leaves the second waiting
// for 4.
void synthetic_delivered(const Gestures& gestures, std::uint64_t count) {
  while (count > 0 && !gestures.acks.empty()) {
    GestureAck& front = gestures.acks.front();
    if (front.remaining > count) {
      front.remaining -= count;
      return;
    }
    count -= front.remaining;
    GestureAck done = std::move(front);
    gestures.acks.pop_front();
    // The paths are handed over before the reply goes out, so a client that hears back finds its
    // drop already queued.
    for (auto& path : done.drops) gestures.dropped_files.push_back(std::move(path));
    if (done.reply) done.reply->reply(std::move(done.response));
  }
}

void expire_gestures(const Gestures& gestures, GestureClock::time_point now) {
  if (gestures.acks.empty()) return;
  // A single late ack ends them all, because the cancel below applies to the input queue and not
  // to one gesture. A deadline equal to `now` counts as late.
  const bool late = std::any_of(gestures.acks.begin(), gestures.acks.end(),
                                [&](const GestureAck& ack) { return ack.deadline <= now; });
  if (!late) return;
  gestures.synthetic.cancel(ImGui::GetCurrentContext());
  // The list is emptied before the error replies are sent. Dropped paths still held by these acks
  // go away with them and do not reach dropped_files.
  for (GestureAck& ack : std::exchange(gestures.acks, {})) {
    if (ack.reply) ack.reply->reply(err("synthetic input was not delivered"));
  }
}

}  // namespace davud_ui::control
