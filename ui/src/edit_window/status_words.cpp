#include "davud/ui/edit_window/status_words.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "davud/engine/cmd/command.h"
#include "davud/ui/app/audio_side.h"
#include "davud/ui/edit_window/damage_words.h"
#include "davud/ui/i18n/forms.h"
#include "davud/ui/i18n/translate.h"

namespace davud_ui::edit_window {

namespace {

// The name a person knows the command by: its menu label.
std::string label_of(std::string_view id, const UiCommandLabel& ui_label) {
  if (const auto* spec = davud_engine::cmd::find_command(id)) return std::string(i18n::tr(spec->label));
  if (const auto label = ui_label(id)) return std::string(i18n::tr(*label));
  return std::string(id);
}

// A reason without its hints about parameters ("(give `number`, `id` or
// `name`)"); none when parameter talk is all there is.
std::optional<std::string> plain_reason(std::string_view reason) {
  std::string out;
  for (std::size_t i = 0; i < reason.size(); ++i) {
    if (reason[i] == '(') {
      const std::size_t close = reason.find(')', i);
      const std::string_view group = reason.substr(i, close == std::string_view::npos ? close : close - i + 1);
      if (group.find('`') != std::string_view::npos) {
        i = close == std::string_view::npos ? reason.size() : close;
        continue;
      }
    }
    out.push_back(reason[i]);
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == ':' || out.back() == ',')) out.pop_back();
  while (!out.empty() && out.front() == ' ') out.erase(out.begin());
  if (out.empty() || out.find('`') != std::string::npos) return std::nullopt;
  return out;
}

// The id between the first pair of grave accents of `text` after `prefix`,
// and what follows the closing accent.
std::optional<std::pair<std::string_view, std::string_view>> quoted_id(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return std::nullopt;
  const std::size_t close = text.find('`', prefix.size());
  if (close == std::string_view::npos) return std::nullopt;
  return std::pair{text.substr(prefix.size(), close - prefix.size()), text.substr(close + 1)};
}

// `pattern` with its %C put as `name`.
std::string with_name(std::string_view pattern, const std::string& name) {
  std::string out(pattern);
  if (const std::size_t at = out.find("%C"); at != std::string::npos) out.replace(at, 2, name);
  return out;
}

// Whether `english` can be shown in the interface's language: a text with no
// row is left out outside English rather than shown in English.
bool said_in_language(std::string_view english) { return !i18n::tr_or_none(english).empty(); }

// `pattern` with its %A and %B put as `a` and `b`.
std::string joined_by(std::string_view pattern, const std::string& a, const std::string& b) {
  std::string out(pattern);
  if (const std::size_t at = out.find("%A"); at != std::string::npos) out.replace(at, 2, a);
  if (const std::size_t at = out.find("%B"); at != std::string::npos) out.replace(at, 2, b);
  return out;
}

// The values a reason names between grave accents, as people call them, in
// the interface's language: "`db` or `delta_db` required" gives "the level or
// the level change"; none when one of them has no row in that language.
std::optional<std::string> named_values(std::string_view reason) {
  constexpr std::pair<std::string_view, std::string_view> kWords[] = {
      {"clipset", "version"}, {"db", "level"}, {"delta_db", "level change"}, {"bpm", "BPM"}, {"end_bpm", "end BPM"},
      {"plugin", "plug-in"}, {"at", "position"}};
  std::vector<std::string> names;
  for (std::size_t open = reason.find('`'); open != std::string_view::npos; open = reason.find('`', open + 1)) {
    const std::size_t close = reason.find('`', open + 1);
    if (close == std::string_view::npos) break;
    std::string name(reason.substr(open + 1, close - open - 1));
    for (const auto& [code, word] : kWords) {
      if (name == code) name = word;
    }
    std::replace(name.begin(), name.end(), '_', ' ');
    if (!name.empty()) name = "the " + name;
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    open = close;
  }
  if (names.empty()) return std::nullopt;
  if (!std::all_of(names.begin(), names.end(), [](const std::string& name) { return said_in_language(name); })) {
    return std::nullopt;
  }
  const std::string_view last_joint = reason.find("` or `") != std::string_view::npos ? "%A or %B" : "%A and %B";
  std::string out(i18n::tr(names.front()));
  for (std::size_t i = 1; i < names.size(); ++i) {
    out = joined_by(i18n::tr(i + 1 == names.size() ? last_joint : "%A, %B"), out, std::string(i18n::tr(names[i])));
  }
  return out;
}

// Where the user gives a command the values it needs, by its family.
std::optional<std::string_view> where_given(std::string_view id) {
  constexpr std::pair<std::string_view, std::string_view> kExact[] = {
      {"track.clipset_promote", "drag across a version on the track's version lanes"},
  };
  for (const auto& [command, where] : kExact) {
    if (id == command) return where;
  }
  constexpr std::pair<std::string_view, std::string_view> kFamilies[] = {
      {"mix.", "they are set on the Console's strips"},
      {"track.", "they are set on the track's header and in its menu"},
      {"clip.", "they are set on the clips of the Timeline"},
      {"edit.", "they are set on the clips of the Timeline"},
      {"midi.", "they are set in the NoteGrid"},
      {"markers.", "they are set in the Markers list"},
      {"automation.", "they are set on the track's automation lanes"},
      {"band.", "they are set in the AI Session window"},
      {"assist.", "they are set in the DAVUD Assist window"},
  };
  for (const auto& [family, where] : kFamilies) {
    if (id.starts_with(family)) return where;
  }
  return std::nullopt;
}

// What the program says as the audio devices come and go, each a row of the
// translation table: %D a device named, %U the one now in use (the silent
// clock by its own name, said in the language too) and %R a sample rate.
constexpr std::string_view kDeviceForms[] = {
    "\u201c%D\u201d was disconnected. Now using \u201c%U\u201d.",
    "Audio: now using \u201c%U\u201d, the system's output.",
    "Audio: now using \u201c%U\u201d.",
    "\u201c%D\u201d is connected again and in use.",
    "\u201c%D\u201d connected. Pick it in Studio \u203a Settings \u203a Audio to use it.",
    "Audio: \u201c%D\u201d at %R Hz, the project's sample rate.",
};

std::optional<std::string> device_words(std::string_view text) {
  for (const std::string_view form : kDeviceForms) {
    auto values = i18n::values_in(text, form);
    if (!values) continue;
    // A device's name is its maker's; the silent clock's is the program's own.
    auto& in_use = (*values)['U' - 'A'];
    if (in_use && *in_use == app::kSilentClockName) in_use = i18n::tr(*in_use);
    return i18n::filled(i18n::tr(form), *values);
  }
  return std::nullopt;
}

}  // namespace

std::string status_words(std::string_view text, const UiCommandLabel& ui_label) {
  if (auto damage = damage_words(text)) return std::move(*damage);
  if (auto device = device_words(text)) return std::move(*device);
  if (auto bad = quoted_id(text, "bad parameters for `"); bad && bad->second.starts_with(": ")) {
    const std::string name = label_of(bad->first, ui_label);
    // A reason with no row in the language shown gives way to the plain
    // sentence below rather than reading half in English.
    if (auto reason = plain_reason(bad->second.substr(2)); reason && said_in_language(*reason)) {
      return name + ": " + std::string(i18n::tr(*reason));
    }
    // Said in the words of the values it needs, and where they are given.
    if (auto values = named_values(bad->second.substr(2))) {
      std::string out = joined_by(i18n::tr("%A needs %B"), name, *values);
      if (const auto where = where_given(bad->first); where && said_in_language(*where)) {
        out += ": " + std::string(i18n::tr(*where));
      }
      return out;
    }
    return with_name(i18n::tr("%C could not be done with what it was given"), name);
  }
  if (auto off = quoted_id(text, "`"); off && off->second.starts_with(" is not available")) {
    const std::string name = label_of(off->first, ui_label);
    constexpr std::string_view kBecause = " is not available: ";
    if (off->second.starts_with(kBecause)) {
      // The reasons the engine gives are rows of the table: said in the user's language.
      if (auto reason = plain_reason(off->second.substr(kBecause.size())); reason && said_in_language(*reason)) {
        return name + ": " + std::string(i18n::tr(*reason));
      }
    }
    return with_name(i18n::tr("%C is not available"), name);
  }
  if (auto broke = quoted_id(text, "internal error in `"); broke && broke->second.starts_with(": ")) {
    return with_name(i18n::tr("%C failed; the log has the details"), label_of(broke->first, ui_label));
  }
  if (auto unknown = quoted_id(text, "unknown command `"); unknown && unknown->second.empty()) {
    return std::string(i18n::tr("This command is not known"));
  }
  return std::string(text);
}

}  // namespace davud_ui::edit_window
