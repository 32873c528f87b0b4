// The options family: the per-project switches, record modes, scrolling, solo
// mode, key target and pre/post-roll amounts kept in the edit state, and the
// project format, report and reset of the session setup.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/view_handlers.h"
#include "davud/engine/engine.h"
#include "davud/json/codec.h"
#include "davud/model/session.h"
#include "davud/time/timecode.h"
#include "view_common.h"

namespace davud_engine::cmd::options {

using davud_model::session::EditState;

namespace {

// A switch row: the parameters' boolean "value", or the negation of the current one.
CommandResult switch_option(Engine& engine, const nlohmann::ordered_json& params, bool EditState::*field) {
  // The reference points into the live session, so the assignment below is the change itself and
  // the answer reads back what is now stored.
  auto& edit = engine.session_mut().edit;
  // An explicit value can be repeated without further effect, while a call without one flips the
  // switch: a stored false becomes true, and the next such call makes it false again.
  edit.*field = view_common::boolean(params, "value").value_or(!(edit.*field));
  return nlohmann::ordered_json{{"value", edit.*field}};
}

// The shared step of the two record-mode rows: one three-way choice between
// "normal", "destructive" and "track_punch".
CommandResult record_mode(Engine& engine, const nlohmann::ordered_json& params, std::string_view mode) {
  // Both rows write the same field, so at most one of the two special modes can stand at a time
  // and choosing one replaces the other.
  auto& edit = engine.session_mut().edit;
  const auto value = view_common::boolean(params, "value");
  // The value is an optional, and comparing it with false or true matches only when it holds
  // exactly that. An empty one fails both tests and reaches the toggle in the last branch.
  if (value == false) {
    // Switching off goes to "normal" whichever mode is stored: with "destructive" standing,
    // options_track_punch with value false also ends in "normal".
    edit.record_mode = "normal";
  } else if (value == true) {
    edit.record_mode = std::string(mode);
  } else {
    // The toggle compares with this row's own mode. From "destructive", options_track_punch
    // without a value gives "track_punch", and the same call again gives "normal".
    edit.record_mode = edit.record_mode == mode ? std::string("normal") : std::string(mode);
  }
  return nlohmann::ordered_json{{"record_mode", edit.record_mode}};
}

using davud_time::timecode::FrameRate;

// The frame-rate labels, in FrameRate order.
constexpr std::array<std::pair<FrameRate, std::string_view>, 15> kFrameRateLabels = {{
    {FrameRate::Fps23_976, "23.976"},
    {FrameRate::Fps24, "24"},
    {FrameRate::Fps25, "25"},
    {FrameRate::Fps29_97, "29.97"},
    {FrameRate::Fps29_97Drop, "29.97 Drop"},
    {FrameRate::Fps30, "30"},
    {FrameRate::Fps47_952, "47.952"},
    {FrameRate::Fps48, "48"},
    {FrameRate::Fps50, "50"},
    {FrameRate::Fps59_94, "59.94"},
    {FrameRate::Fps59_94Drop, "59.94 Drop"},
    {FrameRate::Fps60, "60"},
    {FrameRate::Fps100, "100"},
    {FrameRate::Fps119_88, "119.88"},
    {FrameRate::Fps120, "120"},
}};

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // The size test has to come first, because this form of std::equal reads as many characters from
  // b as a has and would run past a shorter b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative arguments other than EOF, so characters above
           // 127 must pass through unsigned char where char is signed.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view frame_rate_label(FrameRate rate) {
  // The search goes by value and not by position, so a reordered table would still give the right
  // labels.
  for (const auto& [value, label] : kFrameRateLabels) {
    if (value == rate) return label;
  }
  return "";
}

// "16", "24" or anything from "32" on of at least two characters, from the
// value's JSON text without its quotes; none for anything else.
std::optional<davud_model::session::BitDepthSetting> bit_depth_from(const nlohmann::ordered_json& value) {
  using davud_model::session::BitDepthSetting;
  // Dumping accepts both a number and a string: 24 gives 24 and "24" gives the same digits inside
  // quotes, which are trimmed below. The replace handler keeps dump from throwing on a string that
  // is not valid UTF-8.
  std::string text = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  const auto first = text.find_first_not_of('"');
  const auto last = text.find_last_not_of('"');
  // A text made of nothing but quotes has no first character to keep, and substr would throw on
  // npos as its start. It becomes an empty text, which matches no depth.
  text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (text == "16") return BitDepthSetting::Int16;
  if (text == "24") return BitDepthSetting::Int24;
  // The prefix test lets 32, 32.0 and "32F" all mean the float depth. The two integer depths need
  // the exact text, so 24.0, which dumps as 24.0, is refused.
  if (text.size() >= 2 && text.starts_with("32")) return BitDepthSetting::Float32;
  return std::nullopt;
}

// The project format after a change: bit depth, frame-rate label and sample rate.
nlohmann::ordered_json format_report(const davud_model::session::Session& session) {
  // nlohmann reads a braced list of pairs whose first parts are strings as an object, so these
  // three pairs become keys and values in this order.
  return {{"bit_depth", davud_model::session::name(session.bit_depth)},
          {"frame_rate", frame_rate_label(session.frame_rate)},
          {"sample_rate", session.sample_rate.hz}};
}

// A pre- or post-roll amount: a position read from "length", 0 unless above 0.
std::expected<std::int64_t, EngineError> roll_amount(Engine& engine, std::string_view id,
                                                     const nlohmann::ordered_json& params) {
  // The result has two layers: the outer one holds a reading error, the inner one is empty when
  // "length" is missing. Only the error is passed on to the caller.
  auto length = position_param(engine, id, params, "length");
  if (!length) return std::unexpected(std::move(length.error()));
  // The first star opens the expected and the second the optional. A length of 4800 stays 4800,
  // while -4800 and a missing length both give 0, so leaving the parameter out clears the stored
  // amount.
  return *length && **length > 0 ? **length : 0;
}

// "setup.session": frame rate, bit depth, timecode start and name, checked
// in that order before anything changes.
CommandResult session_setup(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "setup.session";
  // The readings wait in locals until the last check has passed. Storing the rate as soon as it is
  // found would leave the session half changed if the bit depth or the start were then refused.
  std::optional<FrameRate> rate;
  if (const std::string* text = view_common::text(params, "frame_rate")) {
    for (const auto& [value, label] : kFrameRateLabels) {
      // The whole label must match apart from case: "29.97 drop" finds the drop rate, and "29.97"
      // finds only the plain one.
      if (equal_ignoring_ascii_case(*text, label)) {
        rate = value;
        break;
      }
    }
    if (!rate) return std::unexpected(bad(kId, "unknown frame rate"));
  }
  std::optional<davud_model::session::BitDepthSetting> depth;
  if (params.is_object()) {
    // The raw JSON value is taken here, not its text, so that a number is accepted as well as a
    // string. A key that is present but null is an error, while a missing key leaves the depth
    // alone.
    if (const auto it = params.find("bit_depth"); it != params.end()) {
      depth = bit_depth_from(*it);
      if (!depth) return std::unexpected(bad(kId, "bit_depth must be 16, 24 or 32f"));
    }
  }
  // A time string is read against the session as it stands now, before a frame rate given in the
  // same call is stored. Moving this below the assignments would change that and also let an error
  // follow a change.
  auto start = position_param(engine, kId, params, "timecode_start");
  if (!start) return std::unexpected(std::move(start.error()));

  // Nothing past this point can return an error, which is what keeps the command all or nothing.
  auto& session = engine.session_mut();
  if (rate) session.frame_rate = *rate;
  if (depth) session.bit_depth = *depth;
  // The outer value is known to be good here, so this tests only whether a start was given.
  // Without one the stored start stays.
  if (*start) session.timecode_start = **start;
  if (const std::string* name = view_common::text(params, "name")) {
    session.name = *name;
    // A name that is too long is cut to kMaxNameChars rather than refused, so the stored name can
    // be shorter than the one passed. The report below does not carry the name.
    davud_model::session::truncate_chars(session.name, davud_model::session::kMaxNameChars);
  }
  return format_report(session);
}

}  // namespace

}  // namespace davud_engine::cmd::options

namespace davud_engine::cmd {

using davud_model::session::EditState;

// The handlers from here to options_delay_compensation differ only in the member pointer they hand
// to switch_option, which gives each one the plain two-argument form. A further switch needs a
// bool member in EditState and one more such function.
CommandResult options_loop_record(Engine& e, const nlohmann::ordered_json& p) {
  return options::switch_option(e, p, &EditState::loop_record);
}
CommandResult options_punch_recording(Engine& e, const nlohmann::ordered_json& p) {
  return options::switch_option(e, p, &EditState::punch_recording);
}
CommandResult options_pre_post_roll(Engine& e, const nlohmann::ordered_json& p) {
  return options::switch_option(e, p, &EditState::pre_post_roll);
}
CommandResult options_loop_playback(Engine& e, const nlohmann::ordered_json& p) {
  return options::switch_option(e, p, &EditState::loop_playback);
}
CommandResult options_link_play_selection(Engine& e, const nlohmann::ordered_json& p) {
  return options::switch_option(e, p, &EditState::link_play_selection);
}
CommandResult options_link_track_selection(Engine& e, const nlohmann::ordered_json& p) {
  return options::switch_option(e, p, &EditState::link_track_selection);
}
CommandResult options_cursor_follows_playback(Engine& e, const nlohmann::ordered_json& p) {
  return options::switch_option(e, p, &EditState::cursor_follows_playback);
}
CommandResult options_tab_to_attack(Engine& e, const nlohmann::ordered_json& p) {
  return options::switch_option(e, p, &EditState::tab_to_attack);
}
CommandResult options_mirrored_midi(Engine& e, const nlohmann::ordered_json& p) {
  return options::switch_option(e, p, &EditState::mirrored_midi);
}
CommandResult options_automation_follows_edit(Engine& e, const nlohmann::ordered_json& p) {
  return options::switch_option(e, p, &EditState::automation_follows_edit);
}
CommandResult options_markers_follow_edit(Engine& e, const nlohmann::ordered_json& p) {
  return options::switch_option(e, p, &EditState::markers_follow_edit);
}
CommandResult options_layered_editing(Engine& e, const nlohmann::ordered_json& p) {
  return options::switch_option(e, p, &EditState::layered_editing);
}
CommandResult options_click(Engine& e, const nlohmann::ordered_json& p) {
  return options::switch_option(e, p, &EditState::click);
}
CommandResult options_countoff(Engine& e, const nlohmann::ordered_json& p) {
  return options::switch_option(e, p, &EditState::countoff);
}
CommandResult options_midi_merge(Engine& e, const nlohmann::ordered_json& p) {
  return options::switch_option(e, p, &EditState::midi_merge);
}
CommandResult options_pre_fader_metering(Engine& e, const nlohmann::ordered_json& p) {
  return options::switch_option(e, p, &EditState::pre_fader_metering);
}
CommandResult options_delay_compensation(Engine& e, const nlohmann::ordered_json& p) {
  return options::switch_option(e, p, &EditState::delay_compensation);
}

// This row and options_track_punch share one stored mode, so turning this one on ends a track
// punch mode without a separate call.
CommandResult options_destructive_record(Engine& e, const nlohmann::ordered_json& p) {
  return options::record_mode(e, p, "destructive");
}
CommandResult options_track_punch(Engine& e, const nlohmann::ordered_json& p) {
  return options::record_mode(e, p, "track_punch");
}

CommandResult options_scrolling(Engine& engine, const nlohmann::ordered_json& params) {
  static constexpr std::array<std::string_view, 5> kModes = {"none", "after_playback", "page", "continuous", "center"};
  const std::string* mode = view_common::text(params, "mode");
  // The null test must stay first, since the search dereferences the pointer. A missing mode gets
  // the same error as an unknown one: there is no default and no toggle here.
  if (mode == nullptr || std::find(kModes.begin(), kModes.end(), *mode) == kModes.end()) {
    return std::unexpected(bad("options.scrolling", "unknown mode"));
  }
  engine.session_mut().edit.scrolling = *mode;
  return nlohmann::ordered_json{{"mode", *mode}};
}

CommandResult options_solo_mode(Engine& engine, const nlohmann::ordered_json& params) {
  const std::string* given = view_common::text(params, "mode");
  // Without a mode the call sets "sip" and does not keep the stored mode.
  std::string mode = given ? *given : std::string("sip");
  // The suffix becomes part of the stored text: xor true with no mode gives "sip+xor". A missing
  // or false xor adds nothing.
  if (view_common::boolean(params, "xor") == true) mode += "+xor";
  auto& edit = engine.session_mut().edit;
  // The session takes a copy first, because the next line moves the text into the answer.
  edit.solo_mode = mode;
  return nlohmann::ordered_json{{"mode", std::move(mode)}};
}

CommandResult options_keyboard_focus(Engine& engine, const nlohmann::ordered_json& params) {
  static constexpr std::array<std::string_view, 4> kTargets = {"commands", "clips", "groups", "none"};
  std::string next;
  if (const std::string* focus = view_common::text(params, "focus")) {
    // The check runs before the session is touched, so an unknown target leaves the focus where it
    // was.
    if (std::find(kTargets.begin(), kTargets.end(), *focus) == kTargets.end()) {
      return std::unexpected(bad("options.keyboard_focus", "unknown focus `" + *focus + "`"));
    }
    next = *focus;
  } else {
    // Without a target the call switches between two states: "commands" goes to "none", and
    // "clips", "groups" or "none" go to "commands". A toggle therefore does not bring back a clips
    // or groups focus.
    next = engine.session().edit.keyboard_focus == "commands" ? "none" : "commands";
  }
  engine.session_mut().edit.keyboard_focus = next;
  return nlohmann::ordered_json{{"focus", next}};
}

CommandResult options_pre_roll(Engine& engine, const nlohmann::ordered_json& params) {
  auto amount = options::roll_amount(engine, "options.pre_roll", params);
  if (!amount) return std::unexpected(std::move(amount.error()));
  // Only the amount is stored. The pre_post_roll switch is a separate field that this command
  // leaves as it is.
  engine.session_mut().edit.pre_roll = *amount;
  return nlohmann::ordered_json{{"pre_roll", *amount}};
}

CommandResult options_post_roll(Engine& engine, const nlohmann::ordered_json& params) {
  // The id passed here is what an error about a malformed length will name, so it has to match
  // this command and not its pre-roll twin.
  auto amount = options::roll_amount(engine, "options.post_roll", params);
  if (!amount) return std::unexpected(std::move(amount.error()));
  engine.session_mut().edit.post_roll = *amount;
  return nlohmann::ordered_json{{"post_roll", *amount}};
}

CommandResult setup_session(Engine& engine, const nlohmann::ordered_json& params) {
  return options::session_setup(engine, params);
}

CommandResult setup_preferences(Engine& engine, const nlohmann::ordered_json&) {
  // The session file's own text of the edit state, read back as a value, so
  // that every number keeps the form the file gives it.
  const std::string text = davud_json::to_text(engine.session().edit, davud_json::Layout::Compact);
  // With exceptions turned off, a text that fails to parse gives a discarded value, which the next
  // line turns into an internal error.
  auto edit = nlohmann::ordered_json::parse(text, nullptr, false);
  if (edit.is_discarded()) return std::unexpected(EngineError::internal("setup.preferences", "edit state text"));
  return nlohmann::ordered_json{{"edit", std::move(edit)}};
}

CommandResult setup_reset_edit_state(Engine& engine, const nlohmann::ordered_json&) {
  auto& edit = engine.session_mut().edit;
  // What is to survive has to be taken out before the whole state is overwritten below. Moving the
  // track list is fine because its old place is replaced anyway.
  auto tracks = std::move(edit.selected_tracks);
  const auto selection = edit.selection;
  // This resets everything else to the defaults of EditState: switches, record mode, scrolling,
  // solo mode, focus, roll amounts and the selected clips. A new field is reset too unless it is
  // saved and restored like the two here.
  edit = EditState{};
  edit.selected_tracks = std::move(tracks);
  edit.selection = selection;
  return nlohmann::ordered_json::object();
}

}  // namespace davud_engine::cmd
