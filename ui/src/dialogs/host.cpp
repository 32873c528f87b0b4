/*
 * Draws the dialog waiting in host.dialogs.pending and carries out its answer, one pass a frame.
 * show takes the dialog out of pending, opens the window and has body draw the form that matches
 * the variant's type. body runs no command itself: it leaves answers in Slots. settle then turns
 * the slots into commands, jobs or the next dialog, and puts the dialog back into pending if it is
 * to stay. A command that had to wait for a save is kept in dialogs.after_save until a saving
 * command has gone through settle.
 */
#include "davud/ui/dialogs/host.h"

#include <imgui.h>
#include <misc/cpp/imgui_stdlib.h>

#include "davud/kit/imgui/viewports.h"
#include "davud/kit/imgui/windows.h"
#include "davud/ui/app/commands.h"
#include "davud/ui/app_core.h"
#include "davud/ui/dialogs/app_host.h"
#include "davud/ui/dialogs/buttons.h"
#include "davud/ui/dialogs/click_form.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/dialogs/export_mix.h"
#include "davud/ui/dialogs/files.h"
#include "davud/ui/dialogs/form_area.h"
#include "davud/ui/dialogs/forms.h"
#include "davud/ui/dialogs/jobs.h"
#include "davud/ui/dialogs/loop_clip.h"
#include "davud/ui/dialogs/tempo_form.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/form/form.h"
#include "davud/ui/i18n/forms.h"
#include "davud/ui/dialogs/move_in_time.h"
#include "davud/ui/dialogs/remove_silence.h"
#include "davud/ui/dialogs/project_forms.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/dialogs/project_open.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/share/window.h"
#include "davud/ui/widgets/own_window_class.h"
#include "davud/ui/widgets/toggles.h"
#include "davud/ui/widgets/window.h"

namespace davud_ui::dialogs {

namespace {

// Inherits the call operator of each lambda, so std::visit picks one by the form's type. A dialog
// type without a lambda in body fails to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Questions wrap at this width rather than at the window's edge, which follows them.
constexpr float kQuestionWidth = 340.0F;

// A question of the table in the current language, the project's name put in for "%N".
std::string question_naming(std::string_view english, const std::string& name) {
  // The lookup comes first, on the fixed English text, and the name goes in afterwards. Only the
  // first "%N" is replaced, so a project that has "%N" in its own name is shown as it is. A
  // translation without the mark comes back unchanged.
  std::string text(i18n::tr(english));
  if (const std::size_t at = text.find("%N"); at != std::string::npos) text.replace(at, 2, name);
  return text;
}

// A returned command runs at once. With "Save" nothing is returned: the held command goes into
// slots.save_first, and settle saves before running it. While neither is given, the question stays
// unanswered.
std::optional<Command> save_changes(const AppCore& core, const SaveChanges& form, bool enter, Slots& slots) {
  const std::string& name = core.engine.session().name;
  // Reverting throws the changes away by design, so this question has no save button.
  if (form.held.id == "session.revert") {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kQuestionWidth);
    ImGui::TextWrapped("%s", question_naming("Revert \xE2\x80\x9C%N\xE2\x80\x9D to its last saved version? Your changes will be lost.",
                                             name).c_str());
    ImGui::PopTextWrapPos();
    // Passes false where the other forms pass enter, so the key does not confirm the loss of
    // changes.
    if (buttons("Revert", false)) return form.held;
    return std::nullopt;
  }
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kQuestionWidth);
  ImGui::TextWrapped("%s", question_naming("Save changes to \xE2\x80\x9C%N\xE2\x80\x9D before closing?", name).c_str());
  ImGui::PopTextWrapPos();
  ImGui::Separator();
  std::optional<Command> out;
  // settle does not ask again about a command that comes from this dialog, so it runs without a
  // save.
  if (neutral_button("Don't Save")) out = form.held;
  if (buttons("Save", enter)) slots.save_first = form.held;
  return out;
}

// Carries out one command: the imports and the project open start their jobs,
// the pending session opens, the rest runs.
void carry_out(AppCore& core, const AppHost& host, const Command& command) {
  if (command.id.empty()) return;
  if (command.id == "file.import_audio") {
    jobs::start_import(core, host, command.params);
    return;
  }
  if (command.id == "file.import_video") {
    jobs::start_video_import(core, host, command.params);
    return;
  }
  if (command.id == "session.open") {
    project_open::start(core, command.params, "");
    return;
  }
  if (command.id == "ui.open_pending_session") {
    files::open_pending_session(core, host);
    return;
  }
  // An error ends in a warning and returns, so the status line below is written only after a
  // successful export.
  auto done = core.run(command.id, command.params);
  if (!done) {
    core.warn(done.error());
    return;
  }
  if (command.id == "file.export_clips") {
    const Json& result = *done;
    const Json written = result.is_object() && result.contains("written") ? result["written"] : Json(nullptr);
    // The type is checked before get, which throws on a JSON value that is not a string.
    const std::string dir = result.is_object() && result.contains("dir") && result["dir"].is_string()
                                ? result["dir"].get<std::string>()
                                : std::string();
    const std::string count = written.dump();
    i18n::FormValues values{};
    // Values are indexed by the letter of their mark: %N fills slot 13 and %D slot 3.
    values['N' - 'A'] = count;
    values['D' - 'A'] = dir;
    core.status = i18n::filled(i18n::tr("Exported %N clip(s) to %D"), values);
  }
}

// The frame in which the dialog window last appeared.
struct Appeared {
  int frame = 0;
};

// True while the dialog should still be centred: in the frame it appears and the seven after it.
// If it appears in frame 100, the frame is noted and frames 100 to 107 give true; in 108 the
// difference is 8 and centring ends. A dialog with another label is another window, so the count
// starts afresh when one dialog turns into the next.
bool settling(widgets::Kit& kit, const std::string& label) {
  constexpr int kSettlingFrames = 8;
  const auto window = davud_kit::imgui::find_window(label.c_str());
  const widgets::Id key = davud_kit::ui::derive(0, "dialog_window_appeared");
  const int now = ImGui::GetFrameCount();
  // Not found, or not active in the last frame, means that the window is appearing now, also when
  // it was open some time before.
  if (!window || !window->was_active) {
    kit.memory().insert(key, Appeared{now});
    return true;
  }
  // A drag in progress switches centring off; otherwise the window would be set back to the middle
  // under the mouse.
  const bool moved_by_user = window->moving;
  return !moved_by_user && now - kit.memory().get<Appeared>(key).value_or(Appeared{}).frame < kSettlingFrames;
}

// Whether an OS window of the program's own (a tool window, Settings) is
// open: it stands above the main window, and a question drawn in the main
// window could lie unseen under it.
bool own_windows_open() {
  // Without viewports every window is drawn inside the main one, so nothing can lie above it.
  if (!davud_kit::imgui::viewports_on()) return false;
  // Viewport 0 is the main window itself, so the search starts at 1.
  for (int i = 1; i < davud_kit::imgui::viewport_count(); ++i) {
    const auto window = davud_kit::imgui::shown_window(davud_kit::imgui::viewport_at(i));
    if (!window || !window->was_active) continue;
    if (window->class_id == widgets::kOwnToolWindowClass) return true;
  }
  return false;
}

// While such windows are open the dialog has an OS window of its own, in front of them.
void in_front_of_own_windows() {
  // The class set below applies to the next Begin only, so this has to be called right before the
  // dialog's own. NoAutoMerge stops ImGui from folding the dialog into the main window, where it
  // could be covered, and TopMost holds it in front.
  if (!own_windows_open()) return;
  ImGuiWindowClass window_class;
  window_class.ViewportFlagsOverrideSet = ImGuiViewportFlags_NoAutoMerge | ImGuiViewportFlags_TopMost;
  ImGui::SetNextWindowClass(&window_class);
}

}  // namespace

// Draws the fields of the current form and notes its answer, if one was given in this frame. A
// plain answer becomes slots.command. Answers that need more than one command, a job or a further
// step have slots of their own. The forms are taken by reference, so what is typed stays in the
// dialog that settle puts back.
void body(AppCore& core, const AppHost& host, Dialog& dialog, bool enter, Slots& slots) {
  const auto& session = core.engine.session();
  widgets::Kit& kit = docking::kit_context(core);
  std::optional<Command> command;
  std::visit(
      Overloaded{
          [&](new_tracks::NewTracks& form) {
            // show gives parameters only in the frame the form is accepted; until then no command
            // is made.
            if (auto params = new_tracks::show(kit, form, enter)) command = Command{"track.new", std::move(*params)};
          },
          [&](NewSession& form) { command = new_project_form(core, host.services, form, enter); },
          [&](Bounce& form) { slots.export_params = export_form(core, host.services, form, enter); },
          [&](RenameTrack& form) {
            name_field(form.name);
            if (buttons("OK", enter))
              command = Command{"track.rename", Json{{"track", form.track.value}, {"name", form.name}}};
          },
          [&](RenameClip& form) {
            name_field(form.name);
            if (buttons("OK", enter))
              command = Command{"clip.rename", Json{{"clip", form.clip.value}, {"name", form.name}}};
          },
          [&](RenameMarker& form) {
            name_field(form.name);
            if (buttons("OK", enter))
              command = Command{"markers.edit", Json{{"id", form.marker}, {"rename", form.name}}};
          },
          [&](NewBus& form) {
            name_field(form.name);
            // An engaged result means that the name can't be used. Its text is the reason to show;
            // with an empty text the button is just switched off.
            const auto refused = bus_name_refused(session, form.name);
            if (refused && !refused->empty()) {
              ImGui::PushFont(nullptr, 10.5F);
              ImGui::PushStyleColor(ImGuiCol_Text, widgets::packed(weak_text()));
              ImGui::TextUnformatted(i18n::tr(*refused).data());
              ImGui::PopStyleColor();
              ImGui::PopFont();
            }
            if (buttons_enabled("Create", enter, !refused)) {
              // Trims blanks at both ends: "  Verb " becomes "Verb". For a name of blanks only,
              // everything is removed first; find_last_not_of then gives npos, npos + 1 wraps to
              // 0, and the result is an empty name, not an error.
              std::string_view name = form.name;
              const auto first = name.find_first_not_of(" \t\r\n");
              name.remove_prefix(first == std::string_view::npos ? name.size() : first);
              name = name.substr(0, name.find_last_not_of(" \t\r\n") + 1);
              // Not a command, since settle may have to make the bus, send to it and open the
              // send, each step depending on the one before.
              slots.new_bus = std::pair{std::string(name), form.target};
            }
          },
          [&](ClearClips& form) {
            ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 340.0F);
            ImGui::TextUnformatted(form.message.c_str());
            ImGui::PopTextWrapPos();
            if (buttons("Remove", enter)) {
              // The ids are unwrapped to their plain values, as the command's parameters are JSON.
              Json clips = Json::array();
              for (const auto id : form.clips) clips.push_back(id.value);
              Json sources = Json::array();
              for (const auto id : form.sources) sources.push_back(id.value);
              command = Command{"clip.clear", Json{{"clips", clips}, {"sources", sources}, {"with_clips", true}}};
            }
          },
          [&](RemoveUnused& form) { command = remove_unused_form(core, form, enter); },
          [&](PathPrompt& form) { command = path_prompt_form(core, host.services, form, enter); },
          [&](NumberPrompt& form) { command = number_form(kit, form, enter); },
          [&](TempoChange& form) { command = tempo_form(kit, form, enter); },
          [&](place_at::PlaceAt& form) {
            place_at::fields(form, session);
            if (buttons("OK", enter)) {
              // Set before the command is built, so OK closes the dialog even if form.command
              // gives nothing.
              slots.keep_open = false;
              if (auto call = form.command(session)) command = Command{std::move(call->first), std::move(call->second)};
            }
          },
          [&](Fades& form) {
            form_area("fades_form", 300.0F, 4.0F, [&] {
              form::caption(kit, "CURVE");
              form::card(kit, [&] {
                ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0F, 5.0F));
                for (std::string_view label : {"Linear", "Equal Power", "S-Curve", "Exponential", "Logarithmic"}) {
                  // form.curve holds the English label in lower case, "Equal Power" as "equal
                  // power", and goes into the command in that form. Only the shown text is
                  // translated, so the language does not change the parameter.
                  std::string lower(label);
                  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
                  if (ImGui::RadioButton(i18n::tr(label).data(), form.curve == lower)) form.curve = lower;
                }
                ImGui::PopStyleVar();
              });
            });
            if (buttons("OK", enter)) command = Command{"edit.fades_create", Json{{"shape", form.curve}}};
          },
          [&](RemoveSilence& form) {
            // This form has two ways to answer: a command, or the request for the naming step,
            // which settle turns into the next dialog.
            auto asked = remove_silence::remove_silence_form(core, host.dialogs, form, enter);
            command = std::move(asked.command);
            slots.to_naming = asked.to_naming;
          },
          [&](RemoveSilenceRename& form) {
            // The preview goes on during the naming step, with the settings carried over from
            // Remove Silence.
            remove_silence::preview_frame(core, host.dialogs, form.settings);
            remove_silence::strip_name_fields(form.names, "Number", "Zeros");
            // Empties the two texts only; the numbering stays as set.
            if (ImGui::Button(i18n::tr("Clear").data())) {
              form.names.name.clear();
              form.names.suffix.clear();
            }
            // No command here: settle stores the names and goes back to Remove Silence.
            if (buttons("OK", enter)) slots.names = form.names;
          },
          [&](AutoRename& form) {
            ImGui::TextUnformatted(
                i18n::tr("Text for naming the clips that editing makes from the selected clips:").data());
            remove_silence::strip_name_fields(form.names, "Starting Number", "Number of Places");
            if (buttons("OK", enter)) command = remove_silence::auto_rename_action(form.clips, form.names);
          },
          [&](GroupForm& form) { command = group_form(core, form, enter); },
          [&](ProjectFormat& form) { command = project_form(core, form, enter); },
          [&](MoveInTime& form) { command = move_form(core, form, enter); },
          [&](ClickCountIn& form) { command = click_form(kit, form, enter); },
          [&](ClipLooping& form) { command = loop_clip_form(kit, session, form, enter); },
          [&](ScoreSetupForm& form) {
            if (ImGui::BeginTable("score_grid", 2, ImGuiTableFlags_SizingFixedFit)) {
              // Starts a table row, writes the label into the first column and leaves the cursor
              // in the second, ready for the field.
              const auto row = [](std::string_view label) {
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::AlignTextToFramePadding();
                ImGui::TextUnformatted(i18n::tr(label).data());
                ImGui::TableNextColumn();
              };
              // Reads the id and the rectangle of the last item, so it must directly follow the
              // field it names.
              const auto named = [&](std::string_view name) {
                const ImVec2 from = ImGui::GetItemRectMin();
                const ImVec2 to = ImGui::GetItemRectMax();
                widgets::named_text_field(kit, widgets::Response{.id = ImGui::GetItemID(), .rect = {from.x, from.y, to.x, to.y}},
                                          name);
              };
              row("Title");
              ImGui::SetNextItemWidth(260.0F);
              ImGui::InputText("##title", &form.setup.title);
              named("Score title");
              row("Composer");
              ImGui::SetNextItemWidth(260.0F);
              ImGui::InputText("##composer", &form.setup.composer);
              named("Score composer");
              row("Bars per system");
              // DragScalar reads its limits through pointers, and their type must match
              // ImGuiDataType_U32. AlwaysClamp applies them to typed numbers as well, so the value
              // stays between 1 and 16.
              const std::uint32_t lo = 1;
              const std::uint32_t hi = 16;
              ImGui::SetNextItemWidth(120.0F);
              ImGui::DragScalar("##bars", ImGuiDataType_U32, &form.setup.bars_per_system, 0.1F, &lo, &hi, "%u",
                                ImGuiSliderFlags_AlwaysClamp);
              named("Bars per system");
              ImGui::EndTable();
            }
            widgets::checkbox(kit, form.setup.show_track_names, "Show track names");
            if (buttons("OK", enter)) {
              command = Command{"file.score_setup", Json{{"title", form.setup.title},
                                                         {"composer", form.setup.composer},
                                                         {"bars_per_system", form.setup.bars_per_system},
                                                         {"show_track_names", form.setup.show_track_names}}};
            }
          },
          [&](SaveChanges& form) { command = save_changes(core, form, enter, slots); },
      },
      dialog);
  // Only a given answer is written, so a slot filled by one of the forms above is left alone.
  if (command) slots.command = std::move(command);
}

// Works through the answers in a fixed order: cancelling first, then the change between the two
// Remove Silence steps, then save, bus, export and command. Earlier steps may fill or clear what
// later ones read: the save step, for one, sets slots.command for the block near the end. The
// dialog returns to pending only if keep_open is still set after all of them.
void settle(AppCore& core, const AppHost& host, Dialog dialog, Slots slots, bool cancelled) {
  auto& dialogs = host.dialogs;
  // The settings are remembered before cancelling is looked at, so they survive however the dialog
  // is left.
  if (const auto* silence = std::get_if<RemoveSilence>(&dialog)) dialogs.silence = silence->settings;
  if (const auto* naming = std::get_if<RemoveSilenceRename>(&dialog)) dialogs.silence = naming->settings;
  if (cancelled) {
    // Drops an answer given in the same frame. The waiting command and session go too; otherwise a
    // later, unrelated save would set them off.
    slots = Slots{};
    slots.keep_open = false;
    dialogs.after_save.reset();
    dialogs.pending_session.reset();
  }
  // Leaving the naming step, by any way, goes back to Remove Silence.
  if (slots.to_naming && !cancelled) {
    if (const auto* silence = std::get_if<RemoveSilence>(&dialog)) {
      dialog = RemoveSilenceRename{dialogs.clip_names, silence->settings};
      slots.keep_open = true;
    }
  } else if (const auto* naming = std::get_if<RemoveSilenceRename>(&dialog); naming && (slots.names || !slots.keep_open)) {
    if (slots.names) dialogs.clip_names = *slots.names;
    // naming points into dialog, so it must not be used after this assignment.
    dialog = RemoveSilence{naming->settings};
    slots.keep_open = true;
    slots.names.reset();
  }
  if (slots.save_first) {
    slots.keep_open = false;
    // If saving needs a dialog first, open_for_command puts it up and the save comes from there.
    // Otherwise the save becomes this frame's command and runs below.
    if (!dialogs.open_for_command(core, "session.save")) slots.command = Command{"session.save", Json::object()};
    // Parked until a command that saves the document has been carried out.
    dialogs.after_save = std::move(slots.save_first);
  }
  if (slots.new_bus) {
    slots.keep_open = false;
    const auto& [name, target] = *slots.new_bus;
    // Without a send, the new name is simply set as the track's input or output, and a refusal is
    // shown as a warning.
    if (!target.send) {
      const char* key = target.input ? "input" : "output";
      auto routed =
          core.run(target.input ? "track.input" : "track.output", Json{{"track", target.track.value}, {key, name}});
      if (!routed) core.warn(routed.error());
    } else if (auto made = core.run("mix.new_bus", Json{{"name", name}}); !made) {
      core.warn(made.error());
    } else if (auto sent =
                   core.run("mix.send", Json{{"track", target.track.value}, {"slot", target.slot}, {"bus", name}});
               !sent) {
      core.warn(sent.error());
    } else if (target.open) {
      core.state.open_send = WindowKey{target.track.value, target.slot};
      // Shown over the window the slot was clicked in.
      core.state.open_send_in_console = core.state.window == state::MainWindow::Mix || core.state.mix_separate;
    }
  }
  if (slots.export_params) {
    slots.keep_open = false;
    jobs::start_export(core, host, *slots.export_params);
  }
  if (slots.command) {
    slots.keep_open = false;
    const bool is_question = std::holds_alternative<SaveChanges>(dialog);
    // A command that comes out of the save question must not be asked about again, or the question
    // would return without end. For other commands a true result means that the question has taken
    // over, so nothing runs now.
    if (is_question || !files::ask_to_save(core, host, slots.command->id, slots.command->params)) {
      carry_out(core, host, *slots.command);
      if (app::commands::saves_document(slots.command->id)) {
        // Taken out before it runs, so it can't run twice. The reset is needed because an optional
        // that was moved from still counts as filled.
        auto waiting = std::move(dialogs.after_save);
        dialogs.after_save.reset();
        // If the session is still dirty, the save did not succeed, and the waiting command is
        // dropped instead of losing the changes.
        if (waiting && !core.engine.is_dirty()) carry_out(core, host, *waiting);
      }
    }
  }
  // When the dialog closes, pending is not touched, so a dialog that the steps above put there
  // appears in the next frame.
  if (slots.keep_open) dialogs.pending = std::move(dialog);
}

// To be called once a frame. The job and share windows come first because they are drawn whether
// or not a dialog is pending.
void show(AppCore& core, const AppHost& host) {
  jobs::draw_windows(core, host);
  share::window(core, host.jobs.sharing.shares.get(), docking::kit_context(core));
  // The Remove Silence preview lives only while that dialog or its naming step is pending.
  const auto& pending = host.dialogs.pending;
  if (!pending || !(std::holds_alternative<RemoveSilence>(*pending) || std::holds_alternative<RemoveSilenceRename>(*pending))) {
    remove_silence::end_preview(core, host.dialogs);
  }
  if (!host.dialogs.pending) return;
  // Moved out before drawing, so that settle can tell a newly opened dialog in pending from this
  // one. The reset matters: after the move alone, pending would still count as filled.
  Dialog dialog = std::move(*host.dialogs.pending);
  host.dialogs.pending.reset();
  const auto* asks_path = std::get_if<PathPrompt>(&dialog);
  const std::string shown =
      asks_path != nullptr ? files::shown_title(*asks_path) : std::string(i18n::tr(title(dialog)));
  // ImGui takes the window's identity from "###" onwards, so the shown title can change with the
  // language or the prompt while the window stays the same.
  const std::string label = shown + "###dialog_" + title(dialog);
  // The keys of the frame in which a dialog opens were meant for what opened
  // it (the palette's Return, say): they do not answer it. A dialog the host
  // kept open in the last frame, or turned into its next step, has them.
  widgets::Kit& kit = docking::kit_context(core);
  const widgets::Id kept_key = davud_kit::ui::derive(0, "davud.dialogs.kept_at");
  // If the dialog was kept in frame 200, the test in frame 201 compares 200 with 200 and the keys
  // count. With an older record, or none, the values differ and the dialog is taken as just
  // opened.
  const bool opening = kit.memory().get<int>(kept_key) != ImGui::GetFrameCount() - 1;
  const bool enter =
      !opening && (ImGui::IsKeyPressed(ImGuiKey_Enter, true) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, true));
  const bool escape = !opening && ImGui::IsKeyPressed(ImGuiKey_Escape, true);
  Slots slots;
  bool open = true;
  bool cancelled = escape;
  // Centred while it finds its size: forms and wrapped texts take a few frames to settle.
  if (settling(docking::kit_context(core), label)) {
    // The pivot of one half puts the window's middle, not its corner, on the centre, so it stays
    // centred while its size changes.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5F, 0.5F));
  }
  // The tool window's frame, with the title in the bold face at 13 points.
  const widgets::Frame frame = widgets::window_frame();
  // Begin reads these styles and draws the title in the pushed font. They are popped right after
  // it, three variables, two colours and one font, so that the form inside does not inherit them.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(frame.inner.left, frame.inner.top));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, frame.corners[0]);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, frame.stroke_width);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, widgets::packed(frame.fill));
  ImGui::PushStyleColor(ImGuiCol_Border, widgets::packed(frame.stroke));
  const theme::FontId title_font = theme::bold(13.0F);
  ImGui::PushFont(title_font.font, title_font.size);
  in_front_of_own_windows();
  // Passing &open gives the window its close button, which clears the flag. NoSavedSettings keeps
  // the position out of ImGui's settings, so an old place does not return.
  const bool drawn = ImGui::Begin(label.c_str(), &open,
                                  ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoDocking);
  ImGui::PopFont();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  if (drawn) {
    if (ImGui::IsWindowAppearing()) ImGui::SetWindowFocus();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0F, 8.0F));
    // With Escape the form is left out for this last frame, so no answer can come in together with
    // the cancelling.
    if (!escape) body(core, host, dialog, enter, slots);
    ImGui::PopStyleVar();
    // take_cancel stands first so that it is called even if Escape has already cancelled; the
    // other way round, the short circuit would skip it.
    cancelled = take_cancel() || cancelled;
  }
  // Needed whatever Begin returned, as ImGui pairs the two calls.
  ImGui::End();
  cancelled = cancelled || !open;
  settle(core, host, std::move(dialog), std::move(slots), cancelled);
  // Noted for any dialog pending after settle, including a next step, so that the coming frame
  // gives it the keys.
  if (host.dialogs.pending) kit.memory().insert(kept_key, ImGui::GetFrameCount());
}

}  // namespace davud_ui::dialogs
