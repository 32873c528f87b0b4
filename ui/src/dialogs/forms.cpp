/*
 * Draws the bodies of several dialogs and turns what the user filled in into commands. The form
 * functions are called anew for each frame: they edit the form object in place and return nullopt
 * until the user confirms, then a Command for the caller to run. State that must outlast a frame,
 * such as ticks, the typed path or an awaited answer, therefore lives in the form object. The
 * small builders make the JSON parameters without touching ImGui, and bus_name_refused checks a
 * name against the session.
 */
#include "davud/ui/dialogs/forms.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <imgui.h>
#include <misc/cpp/imgui_stdlib.h>

#include "davud/engine/io/guarded.h"
#include "davud/kit/imgui/items.h"
#include "davud/ui/app_core.h"
#include "davud/ui/dialogs/buttons.h"
#include "davud/ui/dialogs/files.h"
#include "davud/ui/dialogs/openers.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/services.h"

namespace davud_ui::dialogs {

namespace {

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Text of nothing but white space gives an empty view. The result points into the argument's
// characters, so it must not outlive them.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// JSON has no number for NaN or infinity, so these become an explicit null.
Json finite_or_null(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

ImVec4 muted() {
  return theme::is_light() ? ImVec4(68 / 255.0F, 70 / 255.0F, 76 / 255.0F, 1.0F)
                           : ImVec4(138 / 255.0F, 144 / 255.0F, 158 / 255.0F, 1.0F);
}

}  // namespace

// nullopt accepts the name, an empty string refuses it without a message, and other text is the
// reason to show. Outer spaces and ASCII case in the typed name do not count, so " Main " is
// refused as "main".
std::optional<std::string> bus_name_refused(const davud_model::session::Session& session, std::string_view name) {
  const std::string_view cut = trimmed(name);
  if (cut.empty()) return std::string();
  const std::string lower = lower_ascii(cut);
  constexpr std::array<std::string_view, 6> kKept{"none", "main", "master", "out 1-2", "no input", "no output"};
  // The space in the prefix matters: "In 3" is refused, "Inserts" is not.
  if (std::ranges::find(kKept, lower) != kKept.end() || (lower.size() >= 3 && lower.starts_with("in "))) {
    return std::string("That name is kept for an input or an output");
  }
  for (const auto& bus : session.busses) {
    if (lower_ascii(bus.name) == lower) return std::string("There is a bus with that name already");
  }
  return std::nullopt;
}

Command number_command(const NumberPrompt& prompt) {
  Json params = Json::object();
  params[prompt.key] = finite_or_null(prompt.value);
  return Command{prompt.command, std::move(params)};
}

Command tempo_change_action(std::int64_t at, double bpm) {
  return Command{"event.tempo", Json{{"bpm", finite_or_null(bpm)}, {"at", at}}};
}

// Unticked rows are left out. form.group chooses between changing an existing group, whose id is
// then sent along, and making a new one.
Command group_command(const GroupForm& form) {
  Json tracks = Json::array();
  for (const auto& row : form.rows) {
    if (row.ticked) tracks.push_back(row.track.value);
  }
  Json params{{"name", form.name}, {"edit", form.editing}, {"mix", form.mixing}, {"tracks", std::move(tracks)}};
  if (form.group) params["group"] = *form.group;
  return Command{form.group ? "track.group_modify" : "track.group", std::move(params)};
}

void name_field(std::string& text) {
  ImGui::SetNextItemWidth(260.0F);
  // This must be computed in the same id scope as the InputText below, or the comparison would not
  // match.
  const ImGuiID id = ImGui::GetID("##Name");
  // The focus request aims at the next widget, so it has to come right before the field. It is
  // repeated whenever the field lacks the focus, whereas path_prompt_form stops asking after the
  // first success.
  if (davud_kit::imgui::focus_id() != id) ImGui::SetKeyboardFocusHere();
  ImGui::InputText("##Name", &text, ImGuiInputTextFlags_AutoSelectAll);
}

std::optional<Command> group_form(AppCore& core, GroupForm& form, bool enter) {
  ImGui::TextUnformatted(i18n::tr("GROUP").data());
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(i18n::tr("Name").data());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(230.0F);
  ImGui::InputText("##group_name", &form.name);
  ImGui::Checkbox(i18n::tr("Editing").data(), &form.editing);
  ImGui::TextDisabled("%s", i18n::tr("Selections and edits reach every track of the group.").data());
  ImGui::Checkbox(i18n::tr("Mixing").data(), &form.mixing);
  ImGui::TextDisabled("%s", i18n::tr("Faders, mutes and solos move together.").data());
  // Counted before the buttons and checkboxes are drawn, so a click on them shows in the count on
  // the next frame.
  const auto ticked = static_cast<std::size_t>(std::ranges::count_if(form.rows, [](const auto& r) { return r.ticked; }));
  ImGui::TextUnformatted(i18n::tr("TRACKS").data());
  ImGui::SameLine();
  // Placeholders let a translation put the total before the ticked count; 3 ticked rows out of 8
  // read "3 of 8" in English.
  std::string counted(i18n::tr("%N of %T"));
  const std::string ticked_text = std::to_string(ticked), rows_text = std::to_string(form.rows.size());
  if (const std::size_t at = counted.find("%N"); at != std::string::npos) counted.replace(at, 2, ticked_text);
  if (const std::size_t at = counted.find("%T"); at != std::string::npos) counted.replace(at, 2, rows_text);
  ImGui::TextColored(muted(), "%s", counted.c_str());
  ImGui::SameLine();
  if (ImGui::SmallButton(i18n::tr("None").data())) {
    for (auto& row : form.rows) row.ticked = false;
  }
  ImGui::SameLine();
  if (ImGui::SmallButton(i18n::tr("All").data())) {
    for (auto& row : form.rows) row.ticked = true;
  }
  const auto& session = core.engine.session();
  // The list is between 64 and 190 high. At 23 per row, 2 rows need 46 and get 64, while 10 rows
  // need 230, get 190 and scroll.
  const float height = std::min(190.0F, std::max(64.0F, ImGui::GetFrameHeightWithSpacing() * form.rows.size()));
  if (ImGui::BeginChild("group_tracks", ImVec2(300.0F, height), ImGuiChildFlags_Borders)) {
    for (std::size_t i = 0; i < form.rows.size(); ++i) {
      // The line divides the first form.leading rows from the rest; with leading at 0 there is no
      // first part to divide off.
      if (i == form.leading && i != 0) ImGui::Separator();
      auto& row = form.rows[i];
      // Two tracks may share a name, so the row index keeps their checkbox ids apart.
      ImGui::PushID(static_cast<int>(i));
      ImVec4 swatch = muted();
      // A track no longer in the session keeps its row and gets the muted colour.
      if (const auto* track = session.track(row.track)) {
        swatch = ImVec4(track->color[0] / 255.0F, track->color[1] / 255.0F, track->color[2] / 255.0F, 1.0F);
      }
      const ImVec2 at = ImGui::GetCursorScreenPos();
      ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x, at.y + 3), ImVec2(at.x + 4, at.y + 17),
                                                ImGui::ColorConvertFloat4ToU32(swatch), 2.0F);
      ImGui::Dummy(ImVec2(6.0F, 0.0F));
      ImGui::SameLine();
      ImGui::Checkbox(row.name.c_str(), &row.ticked);
      ImGui::PopID();
    }
  }
  ImGui::EndChild();
  // A group needs at least one ticked track, and editing or mixing switched on.
  const bool ok = ticked > 0 && (form.editing || form.mixing);
  if (!buttons_enabled("OK", enter, ok)) return std::nullopt;
  return group_command(form);
}

std::optional<Command> path_prompt_form(AppCore& core, const services::Services& services, PathPrompt& prompt,
                                        bool enter) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(i18n::tr("Path").data());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(420.0F);
  // The field takes the keys as the prompt opens; asked again until it has them once.
  if (!prompt.focused) {
    if (davud_kit::imgui::focus_id() == ImGui::GetID("##Path")) {
      prompt.focused = true;
    } else {
      ImGui::SetKeyboardFocusHere();
    }
  }
  ImGui::InputText("##Path", &prompt.path);
  const bool save = prompt.command == "session.save_as" || prompt.command == "session.save_copy";
  // The cases follow the same order as the calls under the button, so a picker that was not
  // supplied has no button that could call it.
  const bool offered = prompt.key == "dir" ? static_cast<bool>(services.pick_folder)
                       : save              ? static_cast<bool>(services.save_file)
                                           : static_cast<bool>(services.open_file);
  if (offered) {
    ImGui::SameLine();
    // One file dialog at a time; the window goes on meanwhile.
    ImGui::BeginDisabled(services.answers && services.answers->showing());
    if (ImGui::Button(i18n::tr("Browse\xE2\x80\xA6").data())) {
      // The picker may answer many frames later. Its callback is tied to prompt.browsed, which
      // take_answer polls below on each frame.
      auto answer = wait_for_answer(prompt.browsed);
      if (prompt.key == "dir") {
        services.pick_folder(prompt.path, std::move(answer));
      } else if (save) {
        services.save_file(prompt.command, prompt.path, std::move(answer));
      } else {
        services.open_file(prompt.command, {}, std::move(answer));
      }
    }
    ImGui::EndDisabled();
  }
  std::optional<std::filesystem::path> chosen;
  if (auto answer = take_answer(prompt.browsed)) chosen = std::move(*answer);
  if (chosen) {
    // A picked path that is not valid UTF-8 is reported and leaves the typed path as it was.
    if (auto text = files::unicode(*chosen)) {
      prompt.path = *text;
    } else {
      core.warn(text.error());
    }
  }
  bool replace = false;
  // Worked out afresh on each frame, so the question follows the path as it is typed. An empty
  // path is not checked.
  if (!prompt.path.empty()) {
    const auto file = davud_engine::io::session_file(prompt.path);
    replace = davud_engine::io::replaces(core.engine, prompt.command, file);
    if (replace) {
      std::string question(i18n::tr("%N already exists. Do you want to replace it?"));
      if (const auto at = question.find("%N"); at != std::string::npos) {
        question.replace(at, 2, "\xE2\x80\x9C" + file.filename().string() + "\xE2\x80\x9D");
      }
      ImGui::TextWrapped("%s", question.c_str());
    }
  }
  // While a file would be replaced, Enter is held back, so agreeing takes the Replace button
  // itself.
  if (!buttons(replace ? "Replace" : "OK", enter && !replace)) return std::nullopt;
  Json params = Json::object();
  params[prompt.key] = prompt.path;
  // Sent when the question was shown in this same frame, so the command learns that the user
  // agreed to the replacement.
  if (replace) params["replace"] = true;
  return Command{prompt.command, std::move(params)};
}

std::optional<Command> remove_unused_form(AppCore& core, RemoveUnused& form, bool enter) {
  (void)enter;  // only a click deletes files
  ImGui::TextColored(muted(), "%s", i18n::tr("These audio files are used nowhere on the Timeline:").data());
  std::string names;
  for (std::size_t i = 0; i < form.names.size() && i < 8; ++i) {
    if (i > 0) names += ", ";
    names += form.names[i];
  }
  // With 11 names, eight are listed and "  +3" follows.
  if (form.names.size() > 8) names += "  +" + std::to_string(form.names.size() - 8);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 420.0F);
  // File names may contain a percent sign, so they must not be passed as a format string.
  ImGui::TextUnformatted(names.c_str());
  ImGui::Dummy(ImVec2(0.0F, 4.0F));
  const ImVec4 red = theme::is_light() ? ImVec4(190 / 255.0F, 42 / 255.0F, 38 / 255.0F, 1.0F)
                                       : ImVec4(240 / 255.0F, 64 / 255.0F, 64 / 255.0F, 1.0F);
  ImGui::TextColored(red, "%s", i18n::tr("They will be deleted from your computer. This cannot be undone.").data());
  if (form.outside > 0) {
    ImGui::TextColored(muted(), "%s",
                       i18n::tr("Files outside the project folder are only taken out of the project.").data());
  }
  if (form.changed) ImGui::TextUnformatted(i18n::tr("The unused files changed since this list was made.").data());
  ImGui::PopTextWrapPos();
  if (!buttons("Delete", false)) return std::nullopt;
  // The command removes what is unused when it runs: never files the user was not shown.
  auto now = remove_unused_state(core.engine.session(), core.engine.path());
  if (!now) {
    form.names.clear();
    // An empty Command, unlike nullopt, tells the caller that the user did confirm, although
    // nothing is left to remove.
    return Command{};
  }
  // A difference in the names or in the outside count shows the new list and waits for another
  // click.
  if (now->names != form.names || now->outside != form.outside) {
    form = std::move(*now);
    // Set after the assignment, which replaces the whole form and would overwrite the flag.
    form.changed = true;
    return std::nullopt;
  }
  return Command{"clip.remove_unused", Json{{"delete_files", true}}};
}

}  // namespace davud_ui::dialogs
