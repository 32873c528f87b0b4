/*
 * Calls that ask something of the window are written down in public fields, and queries read their
 * answers back from public fields, so a test drives a pass and then inspects both. The two sides
 * stay apart except for full screen, where an ask also changes what the later query answers.
 * Nothing is reset between frames: a test that counts per frame clears the counters itself.
 */
#pragma once
// A scripted window for the frame passes: records what they send it and
// reports whatever state the test sets.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "davud/ui/window.h"

namespace davud_ui::testing {

class FakeWindow : public Window {
 public:
  void send_title(const std::string& title) override { titles.push_back(title); }
  void send_close() override { ++closes; }
  // Leaves close_asked as it is, so close_requested() keeps answering true until the test clears
  // it.
  void send_cancel_close() override { ++cancelled_closes; }
  void request_repaint() override { ++repaints; }
  void request_repaint_after(double seconds) override {
    // The shortest wait wins: asks for 1.0 and then 0.06 leave 0.06, and a later 2.0 changes
    // nothing.
    next_frame_after = next_frame_after ? std::min(*next_frame_after, seconds) : seconds;
  }
  void request_capture(davud_kit::capture::Callback done) override { captures.push_back(std::move(done)); }
  bool discards_frame() const override { return discards; }
  void keep_painting_while_hidden() override { ++keep_painting; }
  std::optional<bool> minimised() const override { return is_minimised; }
  bool hidden() const override { return is_hidden; }
  bool send_full_screen(std::uint32_t viewport_id, bool on) override {
    full_screen_asks.emplace_back(viewport_id, on);
    if (on) {
      full_viewports.push_back(viewport_id);
    } else {
      // Removes every entry of this id, so one "off" undoes repeated "on" calls, which each add an
      // entry.
      std::erase(full_viewports, viewport_id);
    }
    return true;
  }
  bool full_screen(std::uint32_t viewport_id) const override {
    return std::find(full_viewports.begin(), full_viewports.end(), viewport_id) != full_viewports.end();
  }
  bool close_requested() const override { return close_asked; }
  std::optional<bool> focused() const override { return focus; }
  bool maximized() const override { return is_maximized; }
  std::optional<std::array<float, 2>> inner_size() const override { return inner; }
  float zoom_factor() const override { return zoom; }
  double input_time() const override { return now; }
  // Handed out by reference, so what a pass writes stays in slots for later frames and for the
  // test.
  std::map<std::string, std::string>& memory() override { return slots; }

  std::vector<std::string> titles;
  std::vector<std::pair<std::uint32_t, bool>> full_screen_asks;
  std::vector<std::uint32_t> full_viewports;
  int closes = 0;
  int cancelled_closes = 0;
  int repaints = 0;
  std::optional<double> next_frame_after;  // the earliest timed frame asked for
  // Captures asked for, in order; a test settles them when it likes (or never).
  std::vector<davud_kit::capture::Callback> captures;
  bool discards = false;
  int keep_painting = 0;  // frames told to paint while hidden
  std::optional<bool> is_minimised;
  bool is_hidden = false;
  bool close_asked = false;
  std::optional<bool> focus;
  bool is_maximized = false;
  std::optional<std::array<float, 2>> inner;
  float zoom = 1.0f;
  // Moves only when the test changes it.
  double now = 0.0;
  std::map<std::string, std::string> slots;
};

}  // namespace davud_ui::testing
