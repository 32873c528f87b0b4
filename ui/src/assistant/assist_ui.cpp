// The "DAVUD Assist" window, its queue, its jobs and its progress card.

#include "davud/ui/assistant/assist_ui.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <imgui.h>
#include <misc/cpp/imgui_stdlib.h>

#include "davud/engine/cmd/assist/ask.h"
#include "davud/engine/cmd/command.h"
#include "davud/kit/combo/combo_box.h"
#include "davud/kit/imgui/windows.h"
#include "davud/model/session.h"
#include "davud/ui/assistant/pro.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/app_core.h"
#include "davud/ui/widgets/text.h"
#include "davud/ui/widgets/toggles.h"
#include "davud/ui/widgets/window.h"

namespace davud_ui::assist_ui {

namespace {

namespace assist = davud_engine::cmd::assist;
using widgets::Anchor;
using widgets::Family;
using widgets::Rgba;

// Closes the status line that begin_job writes, so a job labelled "Smart Mix" shows as "DAVUD:
// Smart Mix…".
constexpr std::string_view kEllipsis = "\u2026";

// Looks a key up without throwing: a missing key and a value that is not an object both give the
// same static null. That lets callers chain lookups, as summary does with "mix" and then "lufs",
// and test the type once at the end. The result is a reference into `value`, or to the static
// null, so `value` has to outlive it.
const Json& entry(const Json& value, const char* key) {
  static const Json none = nullptr;
  if (!value.is_object()) return none;
  const auto found = value.find(key);
  return found == value.end() ? none : *found;
}

// Anything that is not an array counts as 0, so a report without a "tracks" list reads as "0
// tracks".
std::size_t count_of(const Json& value) { return value.is_array() ? value.size() : 0; }

// The row of `english` in the interface's language with each placeholder
// ("%N") put as its value: every sentence the window leaves is composed here.
std::string assist_sentence(std::string_view english,
                            std::initializer_list<std::pair<std::string_view, std::string>> values = {}) {
  // The English row is the lookup key, so its wording has to match the translation table.
  // Placeholders are filled in the order given, one occurrence each, and a mark the translated row
  // does not hold is passed over. Being named and not positional, they may stand in a different
  // order in another language.
  std::string out(i18n::tr(english));
  for (const auto& [mark, value] : values) {
    if (const std::size_t at = out.find(mark); at != std::string::npos) out.replace(at, mark.size(), value);
  }
  return out;
}

// A number with one decimal, or "-" when the entry is not a number.
std::string decimal(const Json& value) {
  // Whole numbers pass the test too: -14 gives "-14.0", -9.26 gives "-9.3", and a null from
  // entry() gives "-".
  if (!value.is_number()) return "-";
  return fmt::format("{:.1f}", value.get<double>());
}

// In these pairs the first colour belongs to a light ground and the second to a dark one:
// near-black text goes with the pale card_fill, pale text with the near-black one. Change both
// halves together, or one theme loses its contrast.
Rgba text() { return widgets::themed({0x18, 0x19, 0x1c, 255}, {0xe4, 0xe7, 0xee, 255}); }
Rgba dim() { return widgets::themed({0x44, 0x46, 0x4c, 255}, {0x8a, 0x90, 0x9e, 255}); }
Rgba line() { return widgets::themed({0x64, 0x67, 0x6d, 255}, {0x09, 0x0a, 0x0c, 255}); }
Rgba card_fill() { return widgets::themed({0xd8, 0xda, 0xde, 255}, {0x1a, 0x1c, 0x21, 255}); }
Rgba accent() { return widgets::themed({0xc2, 0x6a, 0x16, 255}, {0xff, 0x96, 0x3c, 255}); }
// White with its alpha already multiplied in, which is why the four channels are equal: at alpha
// 22 a full 255 becomes 22.
constexpr Rgba white_alpha(std::uint8_t a) { return {a, a, a, a}; }

ImVec2 at(float x, float y) { return ImVec2(x, y); }

// `x` is the right edge. The width is measured first and the text then drawn from x - w, so
// figures of different lengths line up on their last character. `y` is the vertical centre.
void right_text(ImDrawList& painter, Family family, float size, float x, float y, Rgba colour, std::string_view s) {
  const float w = widgets::text_size(family, size, s).first;
  widgets::draw_text(painter, family, size, x - w, y, Anchor::LeftCenter, colour, s);
}

// Starts the worker; an error text when no thread could be made.
std::optional<std::string> start_worker(Running job, Json params) {
  // Who waits for the end is answered on the UI thread, never from here.
  job.ended = nullptr;
  // Two layers of catching with different jobs. The outer one sees a failure of the std::thread
  // constructor, which is reported to the caller. The inner one sees what the job itself throws,
  // because an exception leaving a thread's function ends the whole program.
  try {
    // The closure owns its own copy of the job, including shared ownership of the progress and of
    // the result slot. The thread is detached and nobody joins it, so it must not hold references
    // to the window's state, which is copied and replaced from frame to frame.
    std::thread([job = std::move(job), params = std::move(params)] {
      // Linux takes at most 15 characters here; a longer name is refused and the thread keeps its
      // old one.
      pthread_setname_np(pthread_self(), "davud-assist");
      JobOutcome outcome;
      try {
        auto done = assist::job(job.start, job.id, params, *job.progress);
        if (done) {
          // The outcome holds either a JobResult or an error text, and conclude() tells the cases
          // apart by that type.
          outcome = std::move(*done);
        } else {
          outcome = std::move(done.error());
        }
      } catch (const std::exception& failure) {
        outcome = assist_sentence("%C stopped: %R", {{"%C", job.label}, {"%R", failure.what()}});
      }
      // The lock is taken after the work is done and covers just the handover, so the UI thread's
      // attempt in take_result seldom meets a held mutex.
      const std::lock_guard lock(job.result->mutex);
      job.result->result = std::move(outcome);
    }).detach();
  } catch (const std::system_error& failure) {
    return std::string(failure.what());
  }
  return std::nullopt;
}

// Starts the job on its worker; the text of why not (another job runs, no
// thread) otherwise.
std::optional<std::string> begin_job(AppCore& core, AssistState& state, std::string label, std::string id, Json params,
                                     Ended ended) {
  // One job at a time: the state has room for a single running job, and its presence is the busy
  // flag that the window and card_for read.
  if (state.running) return assist_sentence("%C is still running.", {{"%C", state.running->label}});
  // The label is copied because the status line below still needs it. The snapshot is taken here,
  // before the worker exists; conclude() later compares it with the live session to find edits
  // made in the meantime.
  Running job{label, std::move(id), std::make_shared<davud_engine::cmd::assist::Progress>(),
              std::make_shared<ResultSlot>(), core.engine.snapshot(), std::move(ended)};
  // The worker gets a copy of the job, but the copy shares the same progress and result slot, so
  // what it writes is seen through state.running. That field is set after the thread has started;
  // on failure it stays empty, which is how act() tells "no thread" from "another job runs".
  if (auto failed = start_worker(job, std::move(params))) return assist_sentence("Could not start: %R", {{"%R", *failed}});
  core.status = fmt::format("DAVUD: {}{}", label, kEllipsis);
  state.flash.reset();
  state.running = std::move(job);
  return std::nullopt;
}

// Whether a job's changes list no strip to change and no master to make.
bool changes_nothing(const Json& changes) {
  // Examples: {} and {"tracks": []} change nothing; a "master" entry or a filled list does. A
  // value that is not an object, or a "tracks" that is not a list, counts as a change, so
  // conclude() still sends it on to be applied.
  if (!changes.is_object() || changes.contains("master")) return false;
  const auto tracks = changes.find("tracks");
  return tracks == changes.end() || (tracks->is_array() && tracks->empty());
}

// The result of a running job, taken out of its slot; none while it runs.
std::optional<JobOutcome> take_result(const Running& job) {
  // The UI thread does not wait for the worker. If the mutex is held at this moment the answer is
  // "none yet", and window() asks again on a later frame.
  const std::unique_lock lock(job.result->mutex, std::try_to_lock);
  if (!lock.owns_lock() || !job.result->result) return std::nullopt;
  // Emptying the slot while taking the result means an outcome is delivered once.
  return std::exchange(job.result->result, std::nullopt);
}

// Match Tempo's "move every track" switch: the program's tick box, in the
// page's type and with a box in the face and edge of the page's keys. In the
// toolkit's own type and field colour it stood out as a large caption with
// hardly a box, belonging to nothing.
void match_tempo_switch(widgets::Kit& kit, bool& move_all) {
  // The pushes and pops must balance: five colours, one style variable and one font. Adding a
  // colour means raising the count given to PopStyleColor, or the style leaks into whatever is
  // drawn next.
  const pro::Palette look = pro::palette();
  ImGui::PushFont(widgets::font_of(Family::Proportional), 11.0F);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, widgets::packed(look.face));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, widgets::packed(look.face_hovered));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, widgets::packed(look.face_pressed));
  ImGui::PushStyleColor(ImGuiCol_Border, widgets::packed(look.edge));
  ImGui::PushStyleColor(ImGuiCol_Text, widgets::packed(look.text));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0F);
  widgets::checkbox(kit, move_all, "Move every track with it, so the whole session stays in sync");
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(5);
  ImGui::PopFont();
}

// Draws the window's body into `state`, the copy that window() loaded and will store after this
// returns. The keys therefore go through act() on that same copy; a separate load and store in
// here would be overwritten.
void content(AppCore& core, widgets::Kit& kit, AssistState& state, bool appearing) {
  using pro::KeyKind;
  // While a job runs, the groups down to Smart Master are disabled. Analysis and Ask come after
  // the matching EndDisabled, so typed requests that finish at once still work during a job, and a
  // slow one is refused by begin_job.
  const bool busy = state.running.has_value();
  ImGui::BeginDisabled(busy);
  const auto run = [&](std::string label, std::string id, Json params) {
    act(core, kit, state, std::string(i18n::tr(label)), std::move(id), std::move(params));
  };
  pro::group(kit, "Mix", {}, [&] {
    if (pro::action(kit, "Analyze", "Loudness and true peak of each track and of the mix", "Analyze",
                    KeyKind::Plain)) {
      // Empty parameters mean no "tracks" or "track" entry, so is_slow() sends this one to the
      // worker. Gain staging and Smart Mix below take the same path, while routing and session run
      // at once on the UI thread.
      run("Analyze Mix", "assist.analyze", Json::object());
    }
    pro::divider(kit);
    if (pro::action(kit, "Gain Staging", "Every track to -20 LUFS at the input, peaks below -3 dBTP", "Gain Stage",
                    KeyKind::Plain)) {
      run("Auto Gain Staging", "assist.gain_stage", Json::object());
    }
    pro::divider(kit);
    if (pro::action(kit, "Smart Mix", "Low cuts, gentle compression and fader balance by each track's role", "Mix",
                    KeyKind::Primary)) {
      run("Smart Mix", "assist.mix", Json::object());
    }
  });
  pro::group(kit, "Project", {}, [&] {
    if (pro::action(kit, "Instant Routing", "Buses, sends and groups made from what each track is", "Route",
                    KeyKind::Plain)) {
      run("Instant Routing", "assist.routing", Json::object());
    }
    pro::divider(kit);
    if (pro::action(kit, "Smart Session", "Tracks in studio order, each family in its colour, names tidied",
                    "Organize", KeyKind::Plain)) {
      run("Smart Session", "assist.session", Json::object());
    }
  });
  // Looked up once per frame, so the header's words and the disabled state of the two tools below
  // agree.
  const bool picked = audio_picked(core);
  pro::group(
      kit, "Audio Tools",
      [&](const widgets::Rect& header) {
        const std::string_view words = picked ? i18n::tr("Audio selected") : i18n::tr("Select an audio clip");
        right_text(*ImGui::GetWindowDrawList(), Family::Proportional, 10.0F, header.right, header.center_y(),
                   picked ? text() : dim(), words);
      },
      [&] {
        ImGui::BeginDisabled(!picked);
        if (pro::action(kit, "Audio to MIDI", "The notes of the selected audio clip (one voice), as a MIDI clip",
                        "Convert", KeyKind::Plain)) {
          run("Audio to MIDI", "assist.audio_to_midi", Json::object());
        }
        pro::divider(kit);
        if (pro::action(kit, "Match Tempo",
                        "Finds the BPM of the selected audio, sets the project to it, puts its beats on the grid "
                        "and turns the click on",
                        "Match", KeyKind::Plain)) {
          // The switch's value goes along as "all". The switch is drawn below this key, so the
          // value sent is the one that was on screen when the key was clicked.
          run("Match Tempo", "assist.tempo", Json{{"all", state.move_all}});
        }
        match_tempo_switch(kit, state.move_all);
        ImGui::EndDisabled();
      });
  pro::group(kit, "Smart Master", {}, [&] {
    pro::row(kit, "Target", [&] {
      const std::string face = target_face(state.target);
      ImGui::BeginGroup();
      davud_kit::combo::ComboBox::with(davud_kit::ui::derive(0, "assist_target"))
          .value_text(face)
          .min_width(240.0F)
          .show_ui(kit, [&] {
            for (std::size_t i = 0; i < master_targets().size(); ++i) {
              const std::string shown = target_face(i);
              // An index past the table marks the first row as chosen, the same fallback that
              // master_target uses for the face and for the job itself.
              const std::size_t chosen = state.target < master_targets().size() ? state.target : 0;
              if (ImGui::Selectable(shown.c_str(), i == chosen)) {
                state.target = i;
              }
            }
          });
      ImGui::EndGroup();
    });
    pro::row(kit, "", [&] {
      const widgets::Response apply = pro::key(kit, 120.0F, "Apply", KeyKind::Primary);
      widgets::tooltip(apply, i18n::tr("Smart Master on the Master, set to the target"));
      if (apply.clicked) {
        const MasterTarget& chosen = master_target(state.target);
        // The label carries the whole row, such as "Smart Master: Club  ·  -8 LUFS", while the
        // command gets just the id, {"target": "club"}. That holds no track entry, so the run
        // counts as slow and goes to the worker.
        run(fmt::format("{}: {}", i18n::tr("Smart Master"), i18n::tr(chosen.label)), "assist.master", Json{{"target", chosen.id}});
      }
    });
    pro::hint(kit, "EQ, glue compressor, tape and a true-peak limiter on the Master, set to the target.");
  });
  ImGui::EndDisabled();
  if (state.last_analysis) {
    const Json report = *state.last_analysis;
    pro::group(kit, "Analysis", {}, [&] { analysis(kit, report); });
  }
  pro::group(kit, "Ask", {}, [&] {
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    // Must stand directly before the text field, since it moves the focus to the next item.
    // `appearing` holds for the one frame in which the window opens; asking on later frames too
    // would keep pulling the focus back here.
    if (appearing) ImGui::SetKeyboardFocusHere();
    const bool entered = ImGui::InputTextWithHint(
        "##assist_ask", std::string(i18n::tr("Add 4 stereo tracks; lower the bass 3 dB; solo the vocal")).c_str(),
        &state.ask, ImGuiInputTextFlags_EnterReturnsTrue);
    // These read the last item submitted, so nothing may be drawn between the text field and them.
    const ImVec2 from = ImGui::GetItemRectMin();
    const ImVec2 to = ImGui::GetItemRectMax();
    widgets::named_text_field(kit, widgets::Response{.id = ImGui::GetItemID(), .rect = {from.x, from.y, to.x, to.y}},
                              "Ask DAVUD in the Assist window");
    // Takes an unsigned char because std::isspace is undefined for negative values, which bytes of
    // UTF-8 text can be where char is signed.
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    if (entered && !std::all_of(state.ask.begin(), state.ask.end(), blank)) {
      // Clears the field and keeps the text in one step. The text serves twice: as the request and
      // as the label under which the answer stands in the history.
      std::string typed = std::exchange(state.ask, std::string());
      Json params{{"text", typed}};
      run(typed, "assist.ask", std::move(params));
    }
    for (const auto& [label, said] : state.history) {
      ImGui::Dummy(ImVec2(0.0F, 2.0F));
      ImGui::PushFont(widgets::font_of(Family::Bold), 11.0F);
      ImGui::PushStyleColor(ImGuiCol_Text, widgets::packed(text()));
      ImGui::TextUnformatted(label.c_str());
      ImGui::PopStyleColor();
      ImGui::PopFont();
      ImGui::PushFont(widgets::font_of(Family::Proportional), 10.5F);
      ImGui::PushStyleColor(ImGuiCol_Text, widgets::packed(dim()));
      // Passed through "%s" because an answer may itself hold a percent sign, which would
      // otherwise be read as a format.
      ImGui::TextWrapped("%s", said.c_str());
      ImGui::PopStyleColor();
      ImGui::PopFont();
    }
  });
  ImGui::Dummy(ImVec2(0.0F, 4.0F));
  pro::hint(kit, "Every action is one Undo step.");
}

}  // namespace

// The ids are what assist.master receives as "target"; the labels are translation keys. Code below
// splits labels at two spaces, a middle dot and two spaces, so a new row needs exactly that
// separator. AssistState keeps an index into this table, so the order matters as well, and row 0
// is the fallback.
const std::array<MasterTarget, 8>& master_targets() {
  static const std::array<MasterTarget, 8> rows = {{
      {"Spotify  \u00b7  -14 LUFS", "spotify"},
      {"Apple Music  \u00b7  -16 LUFS", "apple"},
      {"YouTube  \u00b7  -14 LUFS", "youtube"},
      {"Amazon Music  \u00b7  -14 LUFS", "amazon"},
      {"CD / Loud  \u00b7  -9 LUFS", "cd"},
      {"Club  \u00b7  -8 LUFS", "club"},
      {"Podcast  \u00b7  -16 LUFS", "podcast"},
      {"Broadcast  \u00b7  -23 LUFS", "broadcast"},
  }};
  return rows;
}

// An index outside the table gives the first row, so a stale or wrong index cannot read past the
// end.
const MasterTarget& master_target(std::size_t index) {
  return master_targets()[index < master_targets().size() ? index : 0];
}

// Swaps each separator for three spaces: "Club  ·  -8 LUFS" becomes "Club   -8 LUFS". A label
// without the separator comes back as it is.
std::string combo_label(std::string_view label) {
  static constexpr std::string_view kSeparator = "  \u00b7  ";
  std::string out;
  std::size_t from = 0;
  // `from` marks where the uncopied text begins. For the Club row the separator is found at 4 and
  // is 6 bytes long (the dot takes two in UTF-8), so copying goes on from 10, at "-8 LUFS".
  for (std::size_t at = label.find(kSeparator); at != std::string_view::npos; at = label.find(kSeparator, from)) {
    out.append(label.substr(from, at - from)).append("   ");
    from = at + kSeparator.size();
  }
  out.append(label.substr(from));
  return out;
}

namespace {

// A target as the texts name it, in the language shown ("Club"); an id
// the table does not hold, as it was given.
std::string target_name(std::string_view id) {
  for (const auto& target : master_targets()) {
    // The name is cut from the English label before it is translated, so the short name ("Club")
    // is a translation key of its own beside the full row. With no separator, find gives npos and
    // substr keeps the whole label.
    if (target.id == id) return std::string(i18n::tr(target.label.substr(0, target.label.find("  \u00b7  "))));
  }
  return std::string(id);
}

}  // namespace

// Translates first and swaps the separator afterwards, so a translated row has to keep the
// separator for the swap to happen.
std::string target_face(std::size_t index) { return combo_label(i18n::tr(master_target(index).label)); }

// A total of 0, before the amount of work is known, gives 0 and avoids the division. 3 of 4 gives
// 0.75; a count that overshoots, such as 5 of 4, is held at 1.
float fraction_of(std::uint32_t done, std::uint32_t total) {
  if (total == 0) return 0.0F;
  return std::min(static_cast<float>(done) / static_cast<float>(total), 1.0F);
}

// Picks what the progress card shows: a running job first, otherwise the last result for
// kFlashSeconds after it came in, otherwise nothing. `now` has to be on the same clock as the
// flash's time, which is ImGui::GetTime().
std::optional<Card> card_for(const AssistState& state, double now) {
  if (state.running) {
    auto& progress = *state.running->progress;
    // The worker may be changing these while they are read, so the text is taken once and used for
    // both the test and the sentence.
    const std::string doing = progress.doing();
    return Card{state.running->label,
                doing.empty() ? assist_sentence("Starting\u2026") : assist_sentence("Measuring %N", {{"%N", doing}}),
                fraction_of(progress.done.load(), progress.total.load()), true};
  }
  if (state.flash && now - state.flash->second <= kFlashSeconds) return Card{assist_sentence("Done"), state.flash->first, 1.0F, false};
  return std::nullopt;
}

// Decides between worker and UI thread. The four listed commands count as slow when they cover the
// whole session; naming "track" or "tracks" makes the same command run at once. So assist.mix with
// {} is slow and assist.mix with {"tracks": [...]} is not. Commands not listed run on the UI
// thread.
bool is_slow(std::string_view id, const Json& params) {
  if (id != "assist.mix" && id != "assist.master" && id != "assist.analyze" && id != "assist.gain_stage") return false;
  return !(params.is_object() && (params.contains("tracks") || params.contains("track")));
}

// Turns a command's report into the one sentence shown in the status line, the history and the
// card. Figures are put in with dump(), which writes a number as it stands and a missing entry as
// "null"; strings are fetched with get, since dump() would add quotes.
std::string summary(std::string_view id, const Json& value) {
  if (id == "assist.ask") {
    const Json& reply = entry(value, "reply");
    return reply.is_string() ? reply.get<std::string>() : assist_sentence("Done.");
  }
  if (id == "assist.mix") {
    return assist_sentence("Smart Mix balanced %N tracks by role.",
                           {{"%N", std::to_string(count_of(entry(value, "tracks")))}});
  }
  if (id == "assist.tempo") {
    return assist_sentence(
        "%N BPM: the project is set to it, the audio lies on the grid and the click track plays in time.",
        {{"%N", entry(value, "bpm").dump()}});
  }
  if (id == "assist.master") {
    const Json& target = entry(value, "target");
    // The report names the target by id; target_name turns "club" into the shown name. Without a
    // target the sentence says "streaming".
    return assist_sentence("Master ready for %T: %L LUFS, %P dBTP.",
                           {{"%T", target.is_string() ? target_name(target.get<std::string>()) : std::string("streaming")},
                            {"%L", entry(value, "lufs").dump()},
                            {"%P", entry(value, "true_peak_db").dump()}});
  }
  if (id == "assist.analyze") {
    const Json& mix = entry(value, "mix");
    return assist_sentence("Mix %L LUFS, %P dBTP.",
                           {{"%L", entry(mix, "lufs").dump()}, {"%P", entry(mix, "true_peak_db").dump()}});
  }
  if (id == "assist.routing") {
    return assist_sentence("Routed: %B buses with their faders, %G groups, %S sends to the reverb.",
                           {{"%B", std::to_string(count_of(entry(value, "buses")))},
                            {"%G", entry(value, "groups").dump()},
                            {"%S", entry(value, "sends").dump()}});
  }
  if (id == "assist.session") {
    return assist_sentence("Project in order: %M tracks moved, %C coloured, %R names tidied.",
                           {{"%M", entry(value, "moved").dump()},
                            {"%C", entry(value, "coloured").dump()},
                            {"%R", entry(value, "renamed").dump()}});
  }
  if (id == "assist.gain_stage") {
    return assist_sentence("%N tracks gain-staged to %L LUFS.",
                           {{"%N", std::to_string(count_of(entry(value, "tracks")))},
                            {"%L", entry(value, "target_lufs").dump()}});
  }
  if (id == "assist.audio_to_midi") {
    return assist_sentence("%N notes written on a new instrument track under the clip.",
                           {{"%N", entry(value, "notes").dump()}});
  }
  return assist_sentence("Done.");
}

// Names a job from the command table, or by its bare id when the table has no such command. For
// assist.master a known target is added, so {"target": "club"} ends the label in ": Club"; a
// target outside the table adds nothing.
std::string job_label(std::string_view id, const Json& params) {
  const auto* row = davud_engine::cmd::find_command(id);
  std::string label = row != nullptr ? std::string(i18n::tr(row->label)) : std::string(id);
  // The contains test has to come before the lookup: `params` is const, and reading an absent key
  // with [] on a const object is undefined.
  if (id == "assist.master" && params.is_object() && params.contains("target") && params["target"].is_string()) {
    const std::string wanted = params["target"].get<std::string>();
    if (std::any_of(master_targets().begin(), master_targets().end(),
                    [&](const MasterTarget& target) { return target.id == wanted; })) {
      label += ": " + target_name(wanted);
    }
  }
  return label;
}

// The same path as conclude(), with the outcome flattened to one text: the summary on success, the
// reason otherwise.
std::string finish(AppCore& core, AssistState& state, const Running& job, JobOutcome outcome) {
  auto concluded = conclude(core, state, job, std::move(outcome));
  return concluded ? summary(job.id, *concluded) : concluded.error();
}

// Turns a worker's outcome into a change of the session, on the UI thread. The session is
// untouched up to the assist.apply call, so a cancelled, failed or outdated job leaves it as it
// was. On success the report is returned for summary() and for whoever waits on the job.
std::expected<Json, std::string> conclude(AppCore& core, AssistState& state, const Running& job, JobOutcome outcome) {
  if (auto* error = std::get_if<std::string>(&outcome)) {
    // A cancel arrives as an ordinary error with a fixed text, and is reworded here so the user
    // learns that nothing was changed.
    if (*error == davud_engine::cmd::assist::kCancelled) {
      return std::unexpected(assist_sentence("%C cancelled; nothing was changed.", {{"%C", job.label}}));
    }
    return std::unexpected(*error);
  }
  auto& result = std::get<davud_engine::cmd::assist::JobResult>(outcome);
  // Another program asked as it would ask the plain command, which answers
  // a run that changed nothing (a mix mastered already) with its report.
  if (result.changes && job.ended && changes_nothing(*result.changes)) {
    return std::move(result.report);
  }
  if (result.changes) {
    // Applying writes whole strips computed from the start: edits made to
    // those tracks while the job ran would be undone without a word.
    const auto edited = davud_engine::cmd::assist::edited_meanwhile(*job.start, core.engine.session(), *result.changes);
    if (!edited.empty()) {
      std::string names;
      for (const auto& name : edited) names.append(names.empty() ? "" : ", ").append(name);
      return std::unexpected(assist_sentence("Nothing was applied: %N changed while %C ran; run it again.",
                                             {{"%N", names}, {"%C", job.label}}));
    }
    // The changes go in through one command, whose own error text is passed on if it fails.
    auto applied = core.run("assist.apply", *result.changes);
    if (!applied) return std::unexpected(applied.error());
  }
  if (job.id == "assist.analyze") {
    // Copied before the report is moved out below; the other order would keep an emptied report.
    // Showing the window makes the figures visible even when the analysis was started from
    // elsewhere.
    state.last_analysis = result.report;
    core.state.show_assist = true;
  }
  return std::move(result.report);
}

// Puts one answer in three places: the status line, state.message, which drain_queue reads for its
// flash, and the history. The text is moved in the last of these, so that step has to stay last.
void record(AppCore& core, AssistState& state, std::string label, std::string text) {
  core.status = fmt::format("DAVUD: {}", text);
  state.message = text;
  state.history.insert(state.history.begin(), {std::move(label), std::move(text)});
  // New entries go in at the front, so cutting the tail drops the oldest.
  if (state.history.size() > kHistoryLength) state.history.resize(kHistoryLength);
}

// The common entry for keys, typed requests and queued actions. Quick commands run and are
// recorded before this returns; slow ones just start here, and window() records them when their
// result arrives.
void act(AppCore& core, widgets::Kit& /*kit*/, AssistState& state, std::string label, std::string id, Json params) {
  if (id == "assist.ask" && params.is_object() && params.contains("text") && params["text"].is_string()) {
    // A typed sentence can ask for slow work. When slow_request recognises one, the id and
    // parameters are replaced by the real command before the slow test below, so it goes to the
    // worker and does not hold up the UI as assist.ask.
    if (auto slow = davud_engine::cmd::assist::slow_request(params["text"].get<std::string>())) {
      id = slow->id;
      params = slow->params;
    }
  }
  if (!is_slow(id, params)) {
    auto done = core.run(id, params);
    record(core, state, std::move(label), done ? summary(id, *done) : done.error());
    return;
  }
  if (auto refused = begin_job(core, state, label, std::move(id), std::move(params), nullptr)) {
    // Two kinds of refusal. If another job runs, a note in the status line is enough and the
    // history stays as it is. If no thread could be made, the reason is recorded like any other
    // answer.
    if (state.running) {
      core.status = "DAVUD: " + *refused;
    } else {
      record(core, state, std::move(label), std::move(*refused));
    }
  }
}

// For callers outside the window that want to hear the end: `ended` is called later from window()
// with the report or the error. A returned text means the job did not start, and then `ended` is
// not called. This loads and stores the state itself, so it must not run between window()'s own
// load and store, which would overwrite it.
std::optional<std::string> start_job(AppCore& core, widgets::Kit& kit, std::string label, std::string id, Json params,
                                     Ended ended) {
  AssistState state = load(kit);
  auto refused = begin_job(core, state, std::move(label), std::move(id), std::move(params),
                                              std::move(ended));
  store(kit, std::move(state));
  return refused;
}

void drain_queue(AppCore& core, widgets::Kit& kit) {
  if (core.state.assist_queue.empty()) return;
  AssistState state = load(kit);
  // The queue is emptied before it is worked through, so an entry added by one of these actions
  // waits for the next frame and does not alter the list being looped over.
  auto queue = std::exchange(core.state.assist_queue, {});
  for (auto& [label, id, params] : queue) {
    // Asked before act(), which takes the id and parameters away by move.
    const bool slow = is_slow(id, params);
    act(core, kit, state, std::move(label), std::move(id), std::move(params));
    // A quick action has answered by now, so its text is flashed on the card. A slow one gets its
    // flash from window() when it ends.
    if (!slow) state.flash = std::pair{state.message, ImGui::GetTime()};
  }
  store(kit, std::move(state));
}

// True when a selected clip has an audio source, or when a selected track has such a clip among
// its active ones. Selected ids that no longer match a clip or track are passed over, as are
// tracks without active clips.
bool audio_picked(const AppCore& core) {
  const auto& session = core.engine.session();
  const auto find_clip = [&](davud_model::ClipId id) -> const davud_model::clip::Clip* {
    for (const auto& track : session.tracks) {
      const auto* clips = track.active();
      if (clips == nullptr) continue;
      for (const auto& clip : clips->clips) {
        if (clip.id == id) return &clip;
      }
    }
    return nullptr;
  };
  for (const auto id : session.edit.selected_clips) {
    const auto* clip = find_clip(id);
    if (clip != nullptr && clip->audio_source()) return true;
  }
  for (const auto id : session.edit.selected_tracks) {
    const auto index = session.track_index(id);
    if (!index) continue;
    const auto* clips = session.tracks[*index].active();
    if (clips == nullptr) continue;
    if (std::any_of(clips->clips.begin(), clips->clips.end(), [](const auto& c) { return c.audio_source().has_value(); })) {
      return true;
    }
  }
  return false;
}

// The single key under which load and store meet. Both must use it, or the state would start from
// its defaults on each frame.
widgets::Id state_id() { return davud_kit::ui::derive(0, "brask_assist_state"); }

// Gives a copy, or a default state when none has been stored. Changes to the copy last only if
// store() follows.
AssistState load(widgets::Kit& kit) { return kit.memory().get<AssistState>(state_id()).value_or(AssistState{}); }

void store(widgets::Kit& kit, AssistState state) { kit.memory().insert(state_id(), std::move(state)); }

// Draws the card and returns true in the frame its cross is clicked; acting on that is left to the
// caller. The card is 460 by 54, centred, 38 above the bottom edge: on a 1920 by 1080 viewport at
// the origin it spans x 730 to 1190 and y 988 to 1042.
bool progress_bar(widgets::Kit& kit, const Card& card, double time) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const float x0 = viewport->Pos.x + (viewport->Size.x - 460.0F) / 2.0F;
  const float y1 = viewport->Pos.y + viewport->Size.y - 38.0F;
  const float y0 = y1 - 54.0F;
  const float x1 = x0 + 460.0F;
  ImGui::SetNextWindowPos(at(x0, y0));
  ImGui::SetNextWindowSize(at(460.0F, 54.0F));
  bool cancel = false;
  // The window itself paints nothing; it is there to host the cancel key. It must not take the
  // focus when it appears, or typing elsewhere would be interrupted.
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                      ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoDocking;
  if (ImGui::Begin("##assist_progress", nullptr, kFlags)) {
    davud_kit::imgui::bring_current_window_to_front();
    // The foreground list is drawn over the other windows, so the card stays visible above them.
    ImDrawList& painter = *ImGui::GetForegroundDrawList(ImGui::GetMainViewport());
    // Right edge of both the percentage and the bar. A busy card gives up 40 there to leave room
    // for the cross; a finished one needs just the margin of 14.
    const float m = card.busy ? x1 - 40.0F : x1 - 14.0F;
    painter.AddRectFilled(at(x0 - 2.0F, y0 + 1.0F), at(x1 + 2.0F, y1 + 5.0F), widgets::packed({0, 0, 0, 70}), 14.0F);
    painter.AddRectFilled(at(x0, y0), at(x1, y1), widgets::packed(card_fill()), 12.0F);
    painter.AddRect(at(x0, y0), at(x1, y1), widgets::packed(line()), 12.0F, 1.0F);
    const float title_w = widgets::draw_text(painter, Family::Bold, 12.0F, x0 + 14.0F, y0 + 16.0F, Anchor::LeftCenter,
                                             text(), card.title)
                              .first;
    // The detail starts 8 after the title and is cut 44 short of the right edge, so a long track
    // name cannot run into the percentage.
    painter.PushClipRect(at(x0 + 22.0F + title_w, y0 + 4.0F), at(m - 44.0F, y0 + 28.0F), true);
    widgets::draw_text(painter, Family::Proportional, 11.0F, x0 + 22.0F + title_w, y0 + 16.0F, Anchor::LeftCenter,
                       dim(), card.detail);
    painter.PopClipRect();
    right_text(painter, Family::Proportional, 11.0F, m, y0 + 16.0F, text(),
               fmt::format("{:.0f}%", 100.0F * card.fraction));
    const float left = x0 + 14.0F;
    const float length = m - left;
    painter.AddRectFilled(at(left, y1 - 18.0F), at(m, y1 - 12.0F), widgets::packed(white_alpha(22)), 3.0F);
    // A floor of 1.5% keeps a sliver of bar visible at the very start; on a busy card, 406 long,
    // that is about 6 pixels.
    painter.AddRectFilled(at(left, y1 - 18.0F), at(left + length * std::max(card.fraction, 0.015F), y1 - 12.0F),
                          widgets::packed(dim()), 3.0F);
    if (card.busy) {
      double whole = 0.0;
      // The fractional part of 0.9 * time runs from 0 to 1 about every 1.1 seconds, so the glint
      // keeps moving even while the count stands still. At time 2.0 it is 0.8, four fifths along
      // the bar.
      const auto phase = static_cast<float>(std::modf(0.9 * time, &whole));
      const float centre = left + length * phase;
      // The glint reaches 22 to either side of its centre, so at the ends it would stick out of
      // the bar without this clip.
      painter.PushClipRect(at(left, y1 - 18.0F), at(m, y1 - 12.0F), true);
      painter.AddRectFilled(at(centre - 22.0F, y1 - 18.0F), at(centre + 22.0F, y1 - 12.0F),
                            widgets::packed(white_alpha(36)), 3.0F);
      painter.PopClipRect();
      const float cy = (y0 + y1) / 2.0F;
      const float cx = x1 - 20.0F;
      // Puts the layout cursor at the corner of a 24 by 24 area centred on the cross, so the
      // clickable area lies under the drawn lines.
      ImGui::SetCursorScreenPos(at(cx - 12.0F, cy - 12.0F));
      const widgets::Id id = davud_kit::ui::derive(0, "assist_cancel");
      const widgets::Response key = widgets::allocate(kit, 24.0F, 24.0F, id, widgets::Sense::clicks());
      if (key.hovered) painter.AddCircleFilled(at(cx, cy), 11.0F, widgets::packed(white_alpha(20)));
      const std::uint32_t stroke = widgets::packed(key.hovered ? text() : dim());
      painter.AddLine(at(cx - 4.0F, cy - 4.0F), at(cx + 4.0F, cy + 4.0F), stroke, 1.4F);
      painter.AddLine(at(cx - 4.0F, cy + 4.0F), at(cx + 4.0F, cy - 4.0F), stroke, 1.4F);
      widgets::tooltip(key, i18n::tr("Cancel"));
      widgets::announce(kit, id, davud_kit::ui::Role::Button, "Cancel the Assist action", key.rect);
      cancel = key.clicked;
    }
  }
  // End has to be called whatever Begin returned, so it stands outside the block.
  ImGui::End();
  return cancel;
}

// Draws a report of assist.analyze: two boxes for the mix, a row per track, then the advice. Parts
// that are missing or of another type are left out or shown as "-", so an incomplete report still
// draws.
void analysis(widgets::Kit& kit, const Json& report) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0F);
  const widgets::Rect strip =
      widgets::allocate(kit, width, 52.0F, widgets::region_id("assist_analysis_mix"), widgets::Sense::none()).rect;
  const Json& mix = entry(report, "mix");
  // Two boxes with a gap of 6: at a width of 506 each is 250 wide and the second starts at 256.
  const float box_w = (width - 6.0F) / 2.0F;
  const std::array<std::pair<const char*, const char*>, 2> boxes{{{"lufs", "LUFS"}, {"true_peak_db", "dBTP"}}};
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const float left = strip.left + static_cast<float>(i) * (box_w + 6.0F);
    painter.AddRectFilled(at(left, strip.top), at(left + box_w, strip.bottom),
                          widgets::packed(widgets::themed({0xe0, 0xe2, 0xe4, 255}, {0x0b, 0x0c, 0x0f, 255})), 3.0F);
    const float mid = left + box_w / 2.0F;
    widgets::draw_text(painter, Family::Proportional, 20.0F, mid, strip.top + 0.42F * 52.0F, Anchor::Center,
                       widgets::themed({0x12, 0x6c, 0x28, 255}, {0xe8, 0xec, 0xf8, 255}),
                       decimal(entry(mix, boxes[i].first)));
    widgets::draw_text(painter, Family::Bold, 9.0F, mid, strip.bottom - 11.0F, Anchor::Center,
                       widgets::themed({0x36, 0x39, 0x3f, 255}, {0x84, 0x8a, 0x98, 255}), boxes[i].second);
  }
  ImGui::Dummy(ImVec2(0.0F, 4.0F));
  const Json& tracks = entry(report, "tracks");
  if (tracks.is_array()) {
    std::size_t index = 0;
    for (const Json& track : tracks) {
      const widgets::Rect row = widgets::allocate(kit, width, 20.0F,
                                                  widgets::region_id(fmt::format("assist_analysis_row:{}", index++)),
                                                  widgets::Sense::none())
                                    .rect;
      const float cy = row.center_y();
      // The name column takes 30% of the row within limits: 120 of a 400 row, 150 at most, 80 at
      // least.
      const float col = std::clamp(0.3F * row.width(), 80.0F, 150.0F);
      const Json& name = entry(track, "track");
      const Json& role = entry(track, "role");
      painter.PushClipRect(at(row.left, row.top), at(row.left + col - 6.0F, row.bottom), true);
      widgets::draw_text(painter, Family::Proportional, 11.0F, row.left + 2.0F, cy, Anchor::LeftCenter, text(),
                         name.is_string() ? name.get<std::string>() : std::string());
      painter.PopClipRect();
      painter.PushClipRect(at(row.left + col, row.top), at(row.left + col + 58.0F, row.bottom), true);
      widgets::draw_text(painter, Family::Proportional, 10.5F, row.left + col, cy, Anchor::LeftCenter, dim(),
                         role.is_string() ? role.get<std::string>() : std::string());
      painter.PopClipRect();
      const float bar_left = row.left + col + 64.0F;
      const float bar_right = row.right - 118.0F;
      const Json& lufs = entry(track, "lufs");
      // The bar gets what is left between the role and the figures. In a row of 500 it runs from
      // 214 to 382; in one of 280 just 14 would remain, so it is left out and the figures stay.
      if (bar_right - bar_left > 20.0F) {
        painter.AddRectFilled(at(bar_left, cy - 2.5F), at(bar_right, cy + 2.5F), widgets::packed(white_alpha(18)),
                              1.0F);
        if (lufs.is_number()) {
          // Maps -40 to 0 LUFS onto an empty to a full bar: -14 gives 26 / 40 = 0.65, -50 is held
          // at 0 and +2 at 1.
          const float share = std::clamp((lufs.get<float>() + 40.0F) / 40.0F, 0.0F, 1.0F);
          if (share > 0.0F) {
            painter.AddRectFilled(at(bar_left, cy - 2.5F), at(bar_left + (bar_right - bar_left) * share, cy + 2.5F),
                                  widgets::packed(dim()), 1.0F);
          }
        }
      }
      right_text(painter, Family::Proportional, 10.5F, row.right - 62.0F, cy, text(),
                 fmt::format("{} LUFS", decimal(lufs)));
      right_text(painter, Family::Proportional, 10.5F, row.right - 2.0F, cy, dim(),
                 fmt::format("{} dB", decimal(entry(track, "true_peak_db"))));
    }
  }
  const Json& advice = entry(report, "advice");
  if (advice.is_array()) {
    for (const Json& said : advice) {
      ImGui::Dummy(ImVec2(0.0F, 2.0F));
      ImGui::PushFont(widgets::font_of(Family::Proportional), 11.0F);
      ImGui::PushStyleColor(ImGuiCol_Text, widgets::packed(accent()));
      // The temporary string lives until the end of this full statement, so the pointer from
      // c_str() holds for the call. Keeping that pointer in a variable first would leave it
      // dangling.
      ImGui::TextWrapped("%s", said.is_string() ? said.get<std::string>().c_str() : "");
      ImGui::PopStyleColor();
      ImGui::PopFont();
    }
  }
}

// The once-a-frame step, needed even while the window is hidden: it works through the queue,
// collects a finished job, draws the card and then the window if it is shown. `repaint_within` is
// only ever lowered, so a sooner repaint asked for by others stands.
void window(AppCore& core, std::optional<double>& repaint_within, widgets::Kit& kit) {
  // Comes before the load because it loads and stores the state itself; after it, its changes
  // would be lost to the store at the end.
  drain_queue(core, kit);
  AssistState state = load(kit);
  if (state.running) {
    if (auto outcome = take_result(*state.running)) {
      // The running slot is freed before the result is concluded, so from here on the state no
      // longer counts as busy.
      const Running job = *std::exchange(state.running, std::nullopt);
      auto concluded = conclude(core, state, job, std::move(*outcome));
      // Composed while the report is still whole; the callback below takes it away by move.
      std::string said = concluded ? summary(job.id, *concluded) : concluded.error();
      state.flash = std::pair{said, ImGui::GetTime()};
      record(core, state, job.label, std::move(said));
      if (job.ended) job.ended(std::move(concluded));
    } else {
      // The worker stores its result without waking the UI, so the frames have to keep coming to
      // find it: one at least every 0.06 seconds.
      repaint_within = std::min(repaint_within.value_or(0.06), 0.06);
    }
  }
  const double now = ImGui::GetTime();
  if (state.flash && now - state.flash->second > kFlashSeconds) state.flash.reset();
  if (const auto card = card_for(state, now)) {
    // A click just asks the job to stop. It stays the running job until the worker hands in its
    // outcome, which then comes through conclude() like any other.
    if (progress_bar(kit, *card, now) && state.running) state.running->progress->cancel();
    // A busy card needs quick frames for its moving glint; a finished one just has to be redrawn
    // often enough to vanish soon after its time is up.
    const double within = card->busy ? 0.06 : 0.4;
    repaint_within = std::min(repaint_within.value_or(within), within);
  }
  // True in the frame where the window goes from hidden to shown. It is worked out after the job
  // was concluded, because a finished analysis may have opened the window a moment ago.
  const bool appearing = core.state.show_assist && !state.shown;
  state.shown = core.state.show_assist;
  if (core.state.show_assist) {
    bool open = true;
    widgets::Window frame = widgets::window_with_id(kit, "DAVUD Assist", davud_kit::ui::derive(0, "DAVUD Assist"))
                                .default_size({520.0F, 700.0F})
                                .resizable(true);
    frame.open = &open;
    std::move(frame).show(kit, [&] {
      if (ImGui::BeginChild("assist_scroll", ImVec2(0.0F, 0.0F)))
        content(core, kit, state, appearing);
      ImGui::EndChild();
    });
    // The frame clears `open` through the pointer it was given when the user closes it; the choice
    // is carried over to the core so the window stays closed on the next frame.
    if (!open) core.state.show_assist = false;
  }
  // Keeps what this frame changed: typed text, target, history, flash and running job. A return
  // added above this line would lose them.
  store(kit, std::move(state));
}

}  // namespace davud_ui::assist_ui
