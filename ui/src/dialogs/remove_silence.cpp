/*
 * Finds the stretches of sound between silences, previews them while the user moves the sliders,
 * and builds the command that edits the clips. remove_silence_form draws the sliders and passes
 * the settings to preview_frame, which polls Preview::update once a frame. Preview owns at most
 * one Scanning thread and remembers its result with the engine revision and settings it was made
 * for. New results go to the track lanes, and the form shows their count. end_preview stops the
 * thread and clears the lanes.
 */
#include "davud/ui/dialogs/remove_silence.h"

#include <pthread.h>

#include <cmath>
#include <initializer_list>
#include <utility>
#include <system_error>

#include <imgui.h>
#include <misc/cpp/imgui_stdlib.h>

#include "davud/engine/cmd/clip/remove_silence.h"
#include "davud/ui/app_core.h"
#include "davud/ui/dialogs/buttons.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/dialogs/silence_lanes.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"

namespace davud_ui::dialogs::remove_silence {

namespace {

bool blank(std::string_view text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

// JSON has no NaN or infinity, so such a value is sent as null.
Json finite_or_null(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

void add_names(Json& params, const StripNames& names) {
  // Without a name the other three naming fields are left out as well.
  if (blank(names.name)) return;
  params["name"] = names.name;
  params["number"] = names.number;
  params["zeros"] = names.zeros;
  params["suffix"] = names.suffix;
}

// A translated line with each placeholder ("%N") put in by its value.
std::string silence_filled(std::string_view english, std::initializer_list<std::pair<std::string_view, std::string>> values) {
  std::string text(i18n::tr(english));
  for (const auto& [mark, value] : values) {
    // The search resumes after the inserted value, so a value that contains its own mark cannot
    // loop for ever.
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
      text.replace(at, mark.size(), value);
    }
  }
  return text;
}

ImVec4 muted() {
  return theme::is_light() ? ImVec4(68 / 255.0F, 70 / 255.0F, 76 / 255.0F, 1.0F)
                           : ImVec4(138 / 255.0F, 144 / 255.0F, 158 / 255.0F, 1.0F);
}

void muted_line(const std::string& text, float size) {
  ImGui::PushStyleColor(ImGuiCol_Text, muted());
  ImGui::PushFont(nullptr, size);
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopFont();
  ImGui::PopStyleColor();
}

// One setting: its title and explanation, and the slider named for assistive technology.
bool slider(double& value, double lo, double hi, const char* title, const char* explanation, const char* name,
            const char* unit) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(i18n::tr(title).data());
  // The form is 460 points wide: the label column, then the slider.
  ImGui::SameLine(150.0F);
  ImGui::SetNextItemWidth(310.0F);
  const std::string id = std::string("##") + name;
  // ImGui rounds the dragged value to this format, so settings move in whole units.
  const std::string format = "%.0f " + std::string(i18n::tr(unit));
  // AlwaysClamp also holds a number typed in by Ctrl+click within the range.
  const bool changed = ImGui::SliderScalar(id.c_str(), ImGuiDataType_Double, &value, &lo, &hi, format.c_str(),
                                           ImGuiSliderFlags_AlwaysClamp);
  muted_line(std::string(i18n::tr(explanation)), 11.0F);
  return changed;
}

// An action row: the button and what it does.
bool action(const char* title, const char* explanation, bool primary) {
  if (primary) {
    ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
  }
  const bool clicked = ImGui::Button(i18n::tr(title).data(), ImVec2(120.0F, 28.0F));
  if (primary) ImGui::PopStyleColor();
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(i18n::tr(explanation).data());
  return clicked;
}

std::vector<silence_lanes::TrackSilence> for_lanes(const Found& found) {
  std::vector<silence_lanes::TrackSilence> out;
  out.reserve(found.size());
  for (const auto& [track, ranges] : found) {
    silence_lanes::TrackSilence record{track, {}};
    record.ranges.reserve(ranges.size());
    for (const auto& range : ranges) record.ranges.emplace_back(range.start, range.end);
    out.push_back(std::move(record));
  }
  return out;
}

}  // namespace

Summary summarise(const Found& found) {
  Summary out;
  for (const auto& [track, ranges] : found) {
    out.ranges += ranges.size();
    // Tracks without ranges are not counted: 3, 0 and 2 ranges on three tracks give 5 ranges on 2
    // tracks.
    if (!ranges.empty()) ++out.tracks;
  }
  return out;
}

// No summary means a scan is still under way, which differs from a finished scan with 0 ranges.
std::string status_line(const std::optional<Summary>& summary) {
  if (!summary) return std::string(i18n::tr("Listening to the selection\xE2\x80\xA6"));
  if (summary->ranges == 0) return std::string(i18n::tr("Nothing but silence in the selection."));
  const std::string ranges = std::to_string(summary->ranges);
  const std::string tracks = std::to_string(summary->tracks);
  // One range lies on one track, so this case needs no track test. 4 ranges on 1 track take the
  // next line, 4 on 2 tracks the last.
  if (summary->ranges == 1) return silence_filled("1 stretch of sound on 1 track.", {});
  if (summary->tracks == 1) return silence_filled("%N stretches of sound on 1 track.", {{"%N", ranges}});
  return silence_filled("%N stretches of sound on %T tracks.", {{"%N", ranges}, {"%T", tracks}});
}

std::string naming_line(const StripNames& names) {
  if (blank(names.name)) return {};
  return silence_filled("New clips are named %A, %B and so on.",
                                               {{"%A", names.clip_name(0)}, {"%B", names.clip_name(1)}});
}

std::string first_name_line(const StripNames& names) {
  if (blank(names.name)) return std::string(i18n::tr("Without a name, the clips keep their names."));
  return silence_filled("First clip: %A", {{"%A", names.clip_name(0)}});
}

// Used for the preview scan and for the final command, so both work from the same four values.
Json settings_params(const SilenceSettings& settings) {
  return Json{{"threshold_db", finite_or_null(settings.threshold_db)},
              {"min_length_ms", finite_or_null(settings.min_length_ms)},
              {"pad_before_ms", finite_or_null(settings.pad_before_ms)},
              {"pad_after_ms", finite_or_null(settings.pad_after_ms)}};
}

Command remove_silence_action(std::string_view mode, const SilenceSettings& settings, const StripNames& names) {
  Json params = settings_params(settings);
  params["mode"] = std::string(mode);
  add_names(params, names);
  return Command{"edit.remove_silence", std::move(params)};
}

Command auto_rename_action(const std::vector<davud_model::ClipId>& clips, const StripNames& names) {
  Json ids = Json::array();
  for (const auto id : clips) ids.push_back(id.value);
  Json params{{"clips", std::move(ids)}};
  add_names(params, names);
  return Command{"clip.auto_rename", std::move(params)};
}

// ---- the scan thread ----

Scanning::Scanning(davud_engine::io::strip::StopFlag stop, std::shared_ptr<Shared> state)
    : stop_(std::move(stop)), state_(std::move(state)) {}

std::unique_ptr<Scanning> Scanning::start(davud_engine::io::strip::StripScan scan) {
  // The thread reads this flag without a null test, so a scan that comes without one gets its own.
  if (!scan.stop) scan.stop = std::make_shared<std::atomic<bool>>(false);
  auto state = std::make_shared<Shared>();
  std::unique_ptr<Scanning> out(new Scanning(scan.stop, state));
  try {
    // The thread holds the scan and a share of the state by value, so it does not reach back into
    // this object.
    out->thread_ = std::thread([scan = std::move(scan), state] {
      ::pthread_setname_np(::pthread_self(), "strip-silence-s");
      auto found = scan.run();
      // A cancelled scan sends nothing: its settings are already out of date.
      if (!scan.stop->load()) state->found = std::make_shared<const Found>(found ? std::move(*found) : Found{});
      // Stored last and with release order: whoever reads ended with acquire order also sees found
      // complete.
      state->ended.store(true, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    // The system refused a thread; update sees the null pointer and runs the scan itself.
    return nullptr;
  }
  return out;
}

Scanning::~Scanning() {
  // Cancel first, or the join would wait for the whole scan. It still blocks until the scan
  // notices the flag. Without a started thread there is nothing to join.
  cancel();
  if (thread_.joinable()) thread_.join();
}

// ---- the preview ----

void Preview::finish(FoundRanges found, const Key& key) {
  result_ = std::move(found);
  result_key_ = key;
}

FoundRanges Preview::update(const davud_engine::Engine& engine, const SilenceSettings& settings) {
  // A result is good for one engine revision and one set of settings; an edit or a moved slider
  // changes the key.
  const Key key{engine.revision(), settings};
  if (scanning_) {
    if (scanning_->ended()) {
      FoundRanges found = scanning_->take();
      // The key the scan started with, not the current one: settings may have moved since, and
      // then the code below starts another scan.
      const Key scanned = *scan_key_;
      scanning_.reset();
      scan_key_.reset();
      // A cancelled scan delivers null, which leaves the earlier result in place.
      if (found) finish(std::move(found), scanned);
    } else if (*scan_key_ != key) {
      // It ends at its next chunk; the frame after that starts the scan for the new key.
      scanning_->cancel();
    }
  }
  if (result_ && result_key_ == key) return result_;
  // While a scan runs, the caller gets the older result, or null the first time.
  if (scanning_) return result_;
  auto scan = davud_engine::cmd::remove_silence::remove_silence_scan(engine, settings_params(settings));
  if (!scan) {
    // A refused scan shows as nothing found, and is not asked again for this key.
    finish(std::make_shared<const Found>(), key);
    return result_;
  }
  // start takes the scan away even when it fails, so the fallback needs this copy.
  const auto inline_copy = *scan;
  scanning_ = Scanning::start(std::move(*scan));
  if (scanning_) {
    // Set together with scanning_; the dereferences above rely on it.
    scan_key_ = key;
    return result_;
  }
  // No thread to be had: this one scan runs here.
  auto found = inline_copy.run();
  finish(std::make_shared<const Found>(found ? std::move(*found) : Found{}), key);
  return result_;
}

std::optional<Summary> Preview::found() const {
  // Empty while scanning even if an older result exists, so the status line does not count
  // outdated ranges.
  if (scanning_ || !result_) return std::nullopt;
  return summarise(*result_);
}

void Preview::stop() {
  // Destroying the scan joins its thread, so this call can block.
  scanning_.reset();
  scan_key_.reset();
  result_.reset();
  result_key_.reset();
  // Forgotten too, so that the next result is handed to the lanes again.
  handed_.reset();
}

// ---- the form ----

void strip_name_fields(StripNames& names, std::string_view number_label, std::string_view digits_label) {
  if (ImGui::BeginTable("strip_names", 2, ImGuiTableFlags_SizingFixedFit)) {
    const auto label = [](std::string_view text) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      // Both ends are given because a string_view need not end in a null.
      ImGui::TextUnformatted(text.data(), text.data() + text.size());
      ImGui::TableNextColumn();
      ImGui::SetNextItemWidth(200.0F);
    };
    // ImGui reads the limits through untyped pointers, so they must have the same type as the
    // field, here U64.
    const std::uint64_t lo = 0;
    const std::uint64_t number_hi = 999'999'999;
    const std::uint64_t digits_hi = 9;
    label(i18n::tr("Name"));
    ImGui::InputText("##strip_name", &names.name);
    label(i18n::tr(number_label));
    ImGui::DragScalar("##strip_number", ImGuiDataType_U64, &names.number, 1.0F, &lo, &number_hi, "%llu",
                      ImGuiSliderFlags_AlwaysClamp);
    label(i18n::tr(digits_label));
    ImGui::DragScalar("##strip_zeros", ImGuiDataType_U64, &names.zeros, 0.1F, &lo, &digits_hi, "%llu",
                      ImGuiSliderFlags_AlwaysClamp);
    label(i18n::tr("Suffix"));
    ImGui::InputText("##strip_suffix", &names.suffix);
    ImGui::EndTable();
  }
  muted_line(first_name_line(names), 11.0F);
}

void preview_frame(AppCore& core, Dialogs& dialogs, const SilenceSettings& settings) {
  auto& preview = dialogs.silence_preview;
  if (!preview) preview = std::make_shared<Preview>();
  const FoundRanges found = preview->update(core.engine, settings);
  // The frame loop polls the running scan; it sleeps again once the scan is in.
  if (preview->scanning()) core.repaint_wanted = true;
  if (!found) {
    // Without a result, lanes shown earlier are taken down once.
    if (preview->handed()) {
      preview->hand_over(nullptr);
      silence_lanes::hide(core);
    }
    return;
  }
  // Compares pointers, not contents: the lanes are rebuilt once per new result rather than every
  // frame.
  if (preview->handed() != found) {
    preview->hand_over(found);
    silence_lanes::show(core, for_lanes(*found));
  }
}

void end_preview(AppCore& core, Dialogs& dialogs) {
  auto& preview = dialogs.silence_preview;
  // Does nothing without an active preview, so it can be called again.
  if (!preview || !preview->active()) return;
  preview->stop();
  silence_lanes::hide(core);
}

FormResult remove_silence_form(AppCore& core, Dialogs& dialogs, RemoveSilence& form, bool enter) {
  auto& s = form.settings;
  const SilenceSettings before = s;
  ImGui::BeginGroup();
  ImGui::TextDisabled("%s", i18n::tr("WHAT COUNTS AS SILENCE").data());
  slider(s.threshold_db, -96.0, 0.0, "Threshold", "Quieter than this is silence.", "Threshold dB", "dB");
  ImGui::Separator();
  slider(s.min_length_ms, 0.0, 4000.0, "Shortest silence", "Shorter gaps are left alone.", "Min strip duration ms",
         "ms");
  ImGui::TextDisabled("%s", i18n::tr("ROOM KEPT AROUND THE SOUND").data());
  slider(s.pad_before_ms, 0.0, 500.0, "Before", "Kept ahead of each clip.", "Clip start pad ms", "ms");
  ImGui::Separator();
  slider(s.pad_after_ms, 0.0, 2000.0, "After", "Kept at the end, for the tail.", "Clip end pad ms", "ms");
  if (s != before) core.repaint_wanted = true;

  // Comes after the sliders, to use this frame's values, and before found(), because it creates
  // silence_preview when there is none.
  preview_frame(core, dialogs, s);
  ImGui::Dummy(ImVec2(0.0F, 4.0F));
  const auto summary = dialogs.silence_preview->found();
  muted_line(status_line(summary), 11.0F);
  if (const std::string naming = naming_line(dialogs.clip_names); !naming.empty()) muted_line(naming, 11.0F);

  ImGui::TextDisabled("%s", i18n::tr("WHAT TO DO WITH IT").data());
  std::optional<std::string_view> mode;
  if (action("Remove", "Takes the silence out and leaves the sound as clips.", true)) mode = "strip";
  if (action("Keep Silence", "The other way round: only the silence stays.", false)) mode = "extract";
  if (action("Split Only", "Cuts at every edge and takes nothing out.", false)) mode = "separate";

  ImGui::Dummy(ImVec2(0.0F, 2.0F));
  const bool rename = ImGui::Button((std::string(i18n::tr("Rename\xE2\x80\xA6")) + "###rename").c_str());
  ImGui::SetItemTooltip("%s", i18n::tr("Name the clips that are left").data());
  ImGui::SameLine();
  const bool cancel = ImGui::Button((std::string(i18n::tr("Cancel")) + "###cancel").c_str());
  if (cancel) request_cancel();
  ImGui::EndGroup();

  FormResult out;
  // Rename and Cancel outrank Enter, so no command leaves with them; to_naming tells the two
  // apart.
  if (rename || cancel) {
    out.to_naming = rename;
    return out;
  }
  // Enter stands for the highlighted Remove button.
  if (!mode && enter) mode = "strip";
  if (mode) out.command = remove_silence_action(*mode, s, dialogs.clip_names);
  return out;
}

}  // namespace davud_ui::dialogs::remove_silence
