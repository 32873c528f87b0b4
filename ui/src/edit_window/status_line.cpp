#include "davud/ui/edit_window/status_line.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "davud/kit/ui/ids.h"
#include "davud/ui/edit_window/frame.h"
#include "davud/ui/edit_window/status_words.h"
#include "davud/model/text.h"
#include "davud/ui/i18n/step_names.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::edit_window {

namespace {

std::string translated(std::string_view english) { return std::string(i18n::tr(english)); }

// The message an undo, redo or new command leaves, if any. An undo and a redo
// are told by the engine's counts of them: a new command named like the step
// just undone is no redo.
std::optional<std::string> history_message(const StatusLine& line, const StatusInputs& in) {
  const auto step = [](const std::string& label) { return translated(i18n::step_name(label)); };
  if (in.redos != line.seen_redos && in.undo) return translated("Redone") + ": " + step(*in.undo);
  if (in.undos != line.seen_undos && in.redo) return translated("Undone") + ": " + step(*in.redo);
  if (in.undo) return step(*in.undo);
  return std::nullopt;
}

// Whether the step seen is the one there now (none and none are the same).
bool same_step(const std::weak_ptr<const void>& seen, const std::shared_ptr<const void>& now) {
  return !seen.owner_before(now) && !now.owner_before(seen);
}

std::uint8_t byte(double v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0)); }

}  // namespace

StatusLine first_status_line(const StatusInputs& inputs) {
  StatusLine line;
  line.seen_status = inputs.status;
  line.seen_undo = inputs.undo;
  line.seen_redo = inputs.redo;
  line.seen_undos = inputs.undos;
  line.seen_redos = inputs.redos;
  line.seen_posts = inputs.posts;
  line.seen_step = inputs.step;
  return line;
}

void step_status_line(StatusLine& line, const StatusInputs& in, double now) {
  std::optional<std::string> message;
  if (in.undo != line.seen_undo || in.redo != line.seen_redo || in.undos != line.seen_undos ||
      in.redos != line.seen_redos || !same_step(line.seen_step, in.step)) {
    message = history_message(line, in);
    line.seen_undo = in.undo;
    line.seen_redo = in.redo;
    line.seen_undos = in.undos;
    line.seen_redos = in.redos;
    line.seen_step = in.step;
  }
  if (in.status == line.seen_status && in.warnings == line.seen_warnings && in.posts == line.seen_posts) {
    if (message) {
      line.shown = std::move(*message);
      line.shown_at = now;
      line.warning = false;
      line.blink = false;
    }
    return;
  }
  const bool new_warning = in.warnings != line.seen_warnings;
  // The same warning posted again while it is still on display flashes.
  line.blink = in.status == line.seen_status && new_warning && line.warning && now - line.shown_at < kWarningHold;
  line.blink_since = now;
  line.seen_status = in.status;
  line.warning = new_warning;
  line.seen_warnings = in.warnings;
  line.seen_posts = in.posts;
  // Messages are made in English; the line shows them in the interface
  // language where the table has them, else as they stand.
  if (!in.status.empty()) message = translated(in.status);
  if (message) {
    line.shown = std::move(*message);
    line.shown_at = now;
  }
  if (!new_warning) {
    line.warning = false;
    line.blink = false;
  }
}

std::optional<StatusText> status_text(const StatusLine& line, double now, bool light) {
  const double hold = line.warning ? kWarningHold : kMessageHold;
  const double age = now - line.shown_at;
  if (line.shown.empty() || !(age < hold)) return std::nullopt;
  StatusText out;
  out.text = line.shown;
  davud_model::session::truncate_chars(out.text, kMaxShownChars);
  const double k = (now - line.blink_since) / kBlinkHalfPeriod;
  if (line.blink && k < kBlinkHalfPeriods && static_cast<std::int64_t>(std::floor(k)) % 2 == 0) {
    out.colour = light ? widgets::Rgba{195, 42, 35, 255} : widgets::Rgba{255, 64, 64, 255};
    return out;
  }
  const widgets::Rgba base = light ? widgets::opaque(24, 25, 28) : widgets::opaque(228, 231, 238);
  const double f = kStatusOpacity * std::clamp((hold - age) / kFadeOut, 0.0, 1.0);
  out.colour = {byte(base.r * f), byte(base.g * f), byte(base.b * f), byte(255.0 * f)};
  return out;
}

std::optional<double> status_changes_in(const StatusLine& line, double now) {
  const double hold = line.warning ? kWarningHold : kMessageHold;
  const double age = now - line.shown_at;
  if (line.shown.empty() || !(age < hold)) return std::nullopt;
  const double fade_from = hold - kFadeOut;
  double due = age < fade_from ? fade_from - age : std::min(kFadeFrameSeconds, hold - age);
  if (line.blink) {
    const double since = now - line.blink_since;
    const double k = since / kBlinkHalfPeriod;
    if (k < kBlinkHalfPeriods) due = std::min(due, (std::floor(k) + 1.0) * kBlinkHalfPeriod - since);
  }
  return due;
}

std::uint32_t status_line_key() { return davud_kit::ui::derive(0, "status-line"); }

StatusInputs status_inputs(const Host& host) {
  StatusInputs in;
  // Error texts of commands are written for programs; the line says them in words.
  in.status = status_words(host.core().status, host.ui_command_label);
  in.warnings = host.warnings;
  in.posts = host.status_posts;
  if (!host.core().engine.undo_list().empty()) in.undo = host.core().engine.undo_list().back().label;
  if (!host.core().engine.redo_list().empty()) in.redo = host.core().engine.redo_list().back().label;
  in.undos = host.core().engine.undos_run();
  in.redos = host.core().engine.redos_run();
  // The step's record before it: a new step has a new one, a gesture merged into its step keeps it.
  if (!host.core().engine.undo_list().empty()) in.step = host.core().engine.undo_list().back().session;
  return in;
}

void status_bar(const Host& host) {
  const StatusInputs in = status_inputs(host);
  const double now = ImGui::GetTime();
  const davud_kit::ui::Id key = status_line_key();
  davud_kit::ui::Memory& memory = id_memory(host.core());
  auto kept = memory.get<StatusLine>(key);
  StatusLine line = kept ? std::move(*kept) : first_status_line(in);
  step_status_line(line, in, now);
  const ImVec2 min = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  if (auto shown = status_text(line, now, theme::is_light())) {
    widgets::draw_text(*ImGui::GetWindowDrawList(), widgets::Family::Proportional, 11.0F, min.x + 10.0F,
                       min.y + size.y / 2.0F, widgets::Anchor::LeftCenter, shown->colour, shown->text);
  }
  // Asked for only when the picture changes: a frame after frame while the
  // text stands would keep a processor busy for seconds after every command.
  if (const auto due = status_changes_in(line, now)) {
    auto& within = host.core().repaint_within;
    within = std::min(within.value_or(*due), *due);
  }
  memory.insert(key, std::move(line));
}

}  // namespace davud_ui::edit_window
