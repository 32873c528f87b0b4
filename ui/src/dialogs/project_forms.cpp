/*
 * Draws the forms for making a new project and for editing the open one, and turns each into a
 * command. Both are meant to be called every frame, write edits into a form struct the caller
 * keeps, and return nullopt until the user confirms. Making a project can take several frames:
 * Create opens the save picker, its answer waits in the form's saved_as slot, and a later call
 * takes it and builds the command.
 */
#include "davud/ui/dialogs/project_forms.h"

#include <array>
#include <charconv>
#include <utility>
#include <vector>

#include <imgui.h>

#include "davud/ui/app_core.h"
#include "davud/ui/dialogs/buttons.h"
#include "davud/ui/dialogs/files.h"
#include "davud/ui/dialogs/form_rows.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/services.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::dialogs {

namespace {

constexpr std::array<std::uint32_t, 8> kRates{44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};

// Returns a view into text, so the result must not outlive it; text of nothing but space gives an
// empty view. For two spaces, Song and a space, first is 2, the last letter is at 5 and the length
// is 4.
std::string_view trimmed_text(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

const std::vector<std::pair<std::string, std::string_view>>& all_depths() {
  static const std::vector<std::pair<std::string, std::string_view>> depths{
      {"16", "16-bit"}, {"24", "24-bit"}, {"32f", "32-bit float"}};
  return depths;
}

// A new project records in 16 or 24 bits.
const std::vector<std::pair<std::string, std::string_view>>& new_depths() {
  static const std::vector<std::pair<std::string, std::string_view>> depths{{"16", "16-bit"}, {"24", "24-bit"}};
  return depths;
}

void rate_row(form::Kit& kit, std::uint32_t& rate) {
  constexpr float kWidth = 130.0F;
  form_rows::control_row(kit, "Sample Rate", "Set now, for the whole life of the project.", kWidth,
                         ImGui::GetFrameHeight(), [&] {
                           ImGui::SetNextItemWidth(kWidth);
                           const std::string shown = rate_hz_text(rate);
                           // ImGui wants EndCombo only when BeginCombo returned true, so a closed
                           // list leaves here.
                           if (!ImGui::BeginCombo("##new_project_rate", shown.c_str())) return;
                           for (const auto offered : kRates) {
                             const std::string label = rate_hz_text(offered);
                             if (ImGui::Selectable(label.c_str(), offered == rate)) rate = offered;
                           }
                           ImGui::EndCombo();
                         });
}

// A label shown as it is, at the right end of its row.
void shown_row(form::Kit& kit, std::string_view label, std::string_view detail, const std::string& value, float size,
               widgets::Rgba colour) {
  // Measured with the family and size used for drawing, so the reserved width fits the text.
  const float width = widgets::text_size(widgets::Family::Proportional, size, value).first;
  const float height = ImGui::GetTextLineHeight();
  form_rows::control_row(kit, label, detail, width, height, [&] {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    widgets::draw_text(*ImGui::GetWindowDrawList(), widgets::Family::Proportional, size, at.x, at.y + height / 2.0F,
                       widgets::Anchor::LeftCenter, colour, value);
    // Text painted through the draw list takes no room in the layout; this reserves it.
    ImGui::Dummy(ImVec2(width, height));
    widgets::announce(kit, widgets::region_id(label), davud_kit::ui::Role::Label, label,
                      {at.x, at.y, at.x + width, at.y + height}, value);
  });
}

}  // namespace

std::span<const std::uint32_t> new_project_rates() { return kRates; }

std::string rate_hz_text(std::uint32_t hz) { return std::to_string(hz) + " Hz"; }

// to_chars writes the shortest form that reads back the same, without trailing zeros: 44100 gives
// 44.1 kHz and 48000 gives 48 kHz. A 32-bit rate needs far fewer than 32 characters, so the buffer
// can't run out.
std::string rate_khz_text(std::uint32_t hz) {
  std::array<char, 32> text{};
  const auto done = std::to_chars(text.data(), text.data() + text.size(), static_cast<double>(hz) / 1000.0);
  return std::string(text.data(), done.ptr) + " kHz";
}

std::string proposed_project_name(std::string_view typed) {
  const std::string_view name = trimmed_text(typed);
  return name.empty() ? std::string("Untitled") : std::string(name);
}

// Only the last extension goes: Song.v2.kelx becomes Song.v2. A path without a file name, or a
// stem that files::unicode refuses, gives the fallback.
std::string project_name_from(const std::filesystem::path& chosen, const std::string& fallback) {
  if (!chosen.has_filename()) return fallback;
  const std::string stem = chosen.stem().string();
  if (stem.empty() || !files::unicode(std::filesystem::path(stem))) return fallback;
  return stem;
}

Command new_project_command(const NewSession& form, const std::optional<std::string>& path) {
  Json params{{"name", form.name}, {"sample_rate", form.sample_rate}, {"bit_depth", form.bit_depth}};
  if (path) params["path"] = *path;
  return Command{"session.new", std::move(params)};
}

// Call only when project_format_enabled holds, since a blank name would go out empty. project_form
// has no frame rate row, so frame_rate leaves as the caller set it.
Command project_format_command(const ProjectFormat& form) {
  return Command{"setup.session", Json{{"name", std::string(trimmed_text(form.name))},
                                       {"frame_rate", form.frame_rate},
                                       {"bit_depth", form.bit_depth}}};
}

bool project_format_enabled(const ProjectFormat& form) { return !trimmed_text(form.name).empty(); }

std::optional<Command> new_project_form(AppCore& core, const services::Services& services, NewSession& form,
                                        bool enter) {
  form::Kit& kit = docking::kit_context(core);
  ImGui::Dummy(ImVec2(420.0F, 0.0F));
  form::caption(kit, "PROJECT");
  form_rows::card(kit, [&] {
    // Only in the frame the window appears; later it would keep pulling the keyboard back to the
    // name.
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    (void)form_rows::text_row(kit, "Name", form.name, 230.0F, "Name");
    form::rule(kit);
    rate_row(kit, form.sample_rate);
    form::rule(kit);
    if (auto depth = form_rows::choice_row(kit, "Bit Depth", "Set now: what the project's recordings are written in.",
                                           form.bit_depth, new_depths())) {
      form.bit_depth = *depth;
    }
  });
  ImGui::Dummy(ImVec2(0.0F, 4.0F - ImGui::GetStyle().ItemSpacing.y));
  // With a save picker the project gets its file first; cancelling it leaves
  // the dialog open. The picker answers in a later frame.
  const std::string proposed = proposed_project_name(form.name);
  if (auto answer = take_answer(form.saved_as)) {
    // The outer optional says the picker answered, the inner one whether a file was chosen.
    // take_answer has emptied the slot, so Create can ask again.
    if (!*answer) return std::nullopt;
    auto text = files::unicode(**answer);
    if (!text) {
      core.warn(text.error());
      return std::nullopt;
    }
    // The chosen file names the project: typing Demo but saving as Song.kelx makes the project
    // Song.
    form.name = project_name_from(**answer, proposed);
    return new_project_command(form, *text);
  }
  // While the picker is open, Create and Enter are off: a second question would replace the slot,
  // and the first answer would go to the old one, which nothing reads.
  const bool picking = services.answers && services.answers->showing();
  if (!buttons_enabled("Create", enter && !picking, !picking)) return std::nullopt;
  if (!services.save_file) return new_project_command(form, std::nullopt);
  const auto suggested = std::filesystem::path(files::default_dir()) / (proposed + ".kelx");
  // The slot is made before save_file runs, so even an answer given at once is kept for the next
  // call.
  services.save_file("session.new", suggested, wait_for_answer(form.saved_as));
  return std::nullopt;
}

std::optional<Command> project_form(AppCore& core, ProjectFormat& form, bool enter) {
  form::Kit& kit = docking::kit_context(core);
  const auto& session = core.engine.session();
  // Empty when the engine has no path, which leaves out the Saved in row below.
  const std::string saved_in = core.engine.path().value_or(std::string());
  ImGui::Dummy(ImVec2(420.0F, 0.0F));
  form::caption(kit, "PROJECT");
  form_rows::card(kit, [&] {
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    (void)form_rows::text_row(kit, "Name", form.name, 250.0F, "Project name");
    if (!saved_in.empty()) {
      form::rule(kit);
      shown_row(kit, "Saved in", {}, saved_in, 10.5F, widgets::themed({68, 70, 76, 255}, {138, 144, 158, 255}));
    }
  });
  form::caption(kit, "AUDIO");
  form_rows::card(kit, [&] {
    // Shown but not editable: project_format_command sends no sample rate.
    shown_row(kit, "Sample Rate", "Set when the project is made.", rate_khz_text(session.sample_rate.hz), 12.0F,
              widgets::themed({24, 25, 28, 255}, {228, 231, 238, 255}));
    form::rule(kit);
    if (auto depth = form_rows::choice_row(kit, "Bit Depth", "What new recordings are written in.", form.bit_depth,
                                           all_depths())) {
      form.bit_depth = *depth;
    }
  });
  ImGui::Dummy(ImVec2(0.0F, 4.0F - ImGui::GetStyle().ItemSpacing.y));
  if (!buttons_enabled("OK", enter, project_format_enabled(form))) return std::nullopt;
  return project_format_command(form);
}

}  // namespace davud_ui::dialogs
