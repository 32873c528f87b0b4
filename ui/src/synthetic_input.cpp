#include "davud/ui/synthetic_input.h"

#include <algorithm>

#include "davud/kit/imgui/context.h"
#include "davud/kit/imgui/input_queue.h"
#include "davud/kit/imgui/viewports.h"

namespace davud_ui::synthetic {

namespace {

namespace imgui_queue = davud_kit::imgui;

bool is_pointer_event(const imgui_queue::QueuedEvent& event) {
  return event.kind == imgui_queue::QueuedKind::MousePos || event.kind == imgui_queue::QueuedKind::MouseButton ||
         event.kind == imgui_queue::QueuedKind::MouseViewport;
}

bool is_key_press(const Event& event) {
  const auto* key = std::get_if<Key>(&event);
  return key && key->pressed;
}
bool is_key_release(const Event& event) {
  const auto* key = std::get_if<Key>(&event);
  return key && !key->pressed;
}

int button_index(Button button) { return button == Button::Secondary ? 1 : 0; }

// Keys, buttons and typed characters: what the toolkit lets go of in a frame
// in which the program loses the focus.
bool dropped_on_focus_loss(const std::vector<Event>& batch) {
  return std::any_of(batch.begin(), batch.end(), [](const Event& event) {
    return std::holds_alternative<Text>(event) || std::holds_alternative<Key>(event) ||
           std::holds_alternative<PointerButton>(event);
  });
}

bool listed(const std::vector<ImU32>& ids, ImU32 id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// The event is still waiting in the toolkit's queue.
bool waiting(const ImGuiContext& context, ImU32 id) {
  const int count = imgui_queue::queued_count(context);
  for (int i = 0; i < count; ++i) {
    if (imgui_queue::queued_event(context, i).id == id) return true;
  }
  return false;
}

// Keeps the ids that are still waiting in the toolkit's queue.
void prune(std::vector<ImU32>& ids, const ImGuiContext& context) {
  std::erase_if(ids, [&](ImU32 id) { return !waiting(context, id); });
}

// Takes the listed events the toolkit has not taken yet back out of its queue.
void take_back(ImGuiContext& context, const std::vector<ImU32>& ids) {
  for (int i = imgui_queue::queued_count(context) - 1; i >= 0; --i) {
    if (listed(ids, imgui_queue::queued_event(context, i).id)) imgui_queue::drop_queued(context, i);
  }
}

}  // namespace

void Feed::push(std::span<const Event> events) { queued_.insert(queued_.end(), events.begin(), events.end()); }

void Feed::push(Event event) { queued_.push_back(std::move(event)); }

template <typename Add>
void Feed::own(ImGuiContext& context, Add add) {
  const int first = imgui_queue::queued_count(context);
  add();
  for (int i = first; i < imgui_queue::queued_count(context); ++i) own_ids_.push_back(imgui_queue::queued_event(context, i).id);
}

ImGuiID viewport_at(ImGuiContext& context, ImVec2 screen_pos) { return imgui_queue::viewport_under(context, screen_pos); }

void Feed::before_frame(ImGuiContext& context) {
  ImGuiIO& io = imgui_queue::io_of(context);
  zoom_delta_ = 1.0f;
  if (busy()) {
    quiet_frames_ = kQuietPointerFrames;
    // Scripted events arrive one a frame. On a loaded machine a frame can take
    // longer than the toolkit's double-click time, so two scripted clicks would
    // never make a double-click: while a script plays, a frame counts at most
    // a 60th of a second on the toolkit's clock.
    io.DeltaTime = std::min(io.DeltaTime, kScriptedFrameSeconds);
  }
  if (quiet_frames_ == 0) return;
  --quiet_frames_;

  // The user's pointer events of this frame go; ours may still wait in the
  // queue from an earlier frame and stay.
  prune(own_ids_, context);
  for (int i = imgui_queue::queued_count(context) - 1; i >= 0; --i) {
    const imgui_queue::QueuedEvent event = imgui_queue::queued_event(context, i);
    if (is_pointer_event(event) && !listed(own_ids_, event.id)) imgui_queue::drop_queued(context, i);
  }

  if (!batch_) {
    if (queued_.empty()) {
      // The script is over: keys it still holds are let go.
      own(context, [&] { set_mods(io, Mods{}); });
      return;
    }
    std::vector<Event> batch;
    batch.push_back(std::move(queued_.front()));
    queued_.pop_front();
    if (is_key_press(batch.front()) && !queued_.empty() && is_key_release(queued_.front())) {
      batch.push_back(std::move(queued_.front()));
      queued_.pop_front();
    }
    batch_ = std::move(batch);
    injected_ = false;
  }
  if (!injected_) {
    const int first = imgui_queue::queued_count(context);
    own(context, [&] { inject(context); });
    injected_ids_.clear();
    for (int i = first; i < imgui_queue::queued_count(context); ++i) injected_ids_.push_back(imgui_queue::queued_event(context, i).id);
    injected_ = true;
  }
}

void Feed::inject(ImGuiContext& context) {
  ImGuiIO& io = imgui_queue::io_of(context);
  const ImGuiViewport* main = imgui_queue::main_viewport(context);
  const ImVec2 origin = main == nullptr ? ImVec2(0, 0) : main->Pos;

  auto move_to = [&](const std::array<float, 2>& pos) {
    const ImVec2 screen(origin.x + pos[0], origin.y + pos[1]);
    if (io.BackendFlags & ImGuiBackendFlags_HasMouseHoveredViewport) {
      io.AddMouseViewportEvent(viewport_at(context, screen));
    }
    io.AddMousePosEvent(screen.x, screen.y);
  };
  // Each press or move is preceded by a move to its place, so the toolkit
  // hovers what the event lands on.
  for (const Event& event : *batch_) {
    if (const auto* moved = std::get_if<PointerMoved>(&event)) move_to(moved->pos);
    if (const auto* button = std::get_if<PointerButton>(&event)) move_to(button->pos);
  }
  for (const Event& event : *batch_) {
    if (const auto* moved = std::get_if<PointerMoved>(&event)) {
      move_to(moved->pos);
    } else if (const auto* button = std::get_if<PointerButton>(&event)) {
      set_mods(io, button->mods);
      io.AddMouseButtonEvent(button_index(button->button), button->pressed);
      buttons_held_[static_cast<std::size_t>(button_index(button->button))] = button->pressed;
      if (button->pressed) button_down_ = true;
    } else if (const auto* wheel = std::get_if<Wheel>(&event)) {
      set_mods(io, wheel->mods);
      const float scale = wheel->unit == WheelUnit::Point ? 1.0f / kPointsPerWheelLine : 1.0f;
      if (wheel->delta[0] != 0.0f || wheel->delta[1] != 0.0f) {
        io.AddMouseWheelEvent(wheel->delta[0] * scale, wheel->delta[1] * scale);
      }
    } else if (const auto* zoom = std::get_if<Zoom>(&event)) {
      zoom_delta_ *= zoom->factor;
    } else if (const auto* text = std::get_if<Text>(&event)) {
      io.AddInputCharactersUTF8(text->text.c_str());
    } else if (const auto* key = std::get_if<Key>(&event)) {
      set_mods(io, key->mods);
      if (key->key != ImGuiKey_None) io.AddKeyEvent(key->key, key->pressed);
    }
  }
}

std::size_t Feed::after_begin(ImGuiContext& context) {
  if (!batch_ || !injected_) return 0;
  const bool begun = !injected_ids_.empty() && !waiting(context, injected_ids_.front());
  const bool begun_now = begun && !begun_;
  begun_ = begun_ || begun;
  // The program lost the focus in the frame that began taking the batch (one
  // of its own windows opening and taking it, say), and the toolkit let go of
  // the frame's keys, buttons and characters: the whole batch is handed over
  // again, so that a script types and presses what it says.
  if (begun_now && imgui_queue::app_focus_lost(context) && focus_retries_ < kFocusLossRetries &&
      dropped_on_focus_loss(*batch_)) {
    take_back(context, injected_ids_);
    ++focus_retries_;
    injected_ = false;
    begun_ = false;
    injected_ids_.clear();
    return 0;
  }
  // The toolkit holds back the rest of a frame's events after a change it
  // must show first (a press and release of one key): those wait for the next
  // frame in its queue, and so does the batch.
  for (const ImU32 id : injected_ids_) {
    if (waiting(context, id)) return 0;
  }
  focus_retries_ = 0;
  begun_ = false;
  const std::size_t count = batch_->size();
  for (const Event& event : *batch_) {
    const auto* button = std::get_if<PointerButton>(&event);
    if (button && !button->pressed) button_down_ = buttons_held_[0] || buttons_held_[1];
  }
  batch_.reset();
  injected_ = false;
  injected_ids_.clear();
  return count;
}

void Feed::cancel(ImGuiContext* context) {
  queued_.clear();
  batch_.reset();
  injected_ = false;
  begun_ = false;
  focus_retries_ = 0;
  if (!context) {
    injected_ids_.clear();
    own_ids_.clear();
    buttons_held_ = {false, false};
    button_down_ = false;
    held_mods_ = Mods{};
    return;
  }
  // Events of the batch not yet taken in are taken back out of the toolkit's queue.
  take_back(*context, injected_ids_);
  injected_ids_.clear();
  release_held(*context);
}

void Feed::release_held(ImGuiContext& context) {
  ImGuiIO& io = imgui_queue::io_of(context);
  own(context, [&] {
    for (std::size_t i = 0; i < buttons_held_.size(); ++i) {
      if (buttons_held_[i]) io.AddMouseButtonEvent(static_cast<int>(i), false);
      buttons_held_[i] = false;
    }
    set_mods(io, Mods{});
  });
  button_down_ = false;
}

void Feed::set_mods(ImGuiIO& io, const Mods& mods) {
  // On this platform the command key is Ctrl.
  const bool ctrl = mods.ctrl || mods.command;
  const bool held_ctrl = held_mods_.ctrl || held_mods_.command;
  if (ctrl != held_ctrl) io.AddKeyEvent(ImGuiMod_Ctrl, ctrl);
  if (mods.shift != held_mods_.shift) io.AddKeyEvent(ImGuiMod_Shift, mods.shift);
  if (mods.alt != held_mods_.alt) io.AddKeyEvent(ImGuiMod_Alt, mods.alt);
  if (mods.mac_cmd != held_mods_.mac_cmd) io.AddKeyEvent(ImGuiMod_Super, mods.mac_cmd);
  held_mods_ = mods;
}

}  // namespace davud_ui::synthetic
