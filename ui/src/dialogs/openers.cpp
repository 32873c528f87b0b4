/*
 * Prepares dialogs before they are shown: it collects names, counts, paths and starting values
 * from the session and stores the filled form in pending. open_for_command is the central entry,
 * matching a command id to its dialog and handing the longer cases to the other open methods.
 * Those return false and leave pending as it was when there is nothing to show. The free functions
 * hold the rules for names, messages and paths; they work from their arguments and change neither
 * the session nor the dialogs.
 */
#include "davud/ui/dialogs/openers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <limits>

#include "davud/engine/cmd/clip/clip_list.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/io/guarded.h"
#include "davud/ui/app_core.h"
#include "davud/ui/dialogs/files.h"
#include "davud/ui/i18n/translate.h"

namespace davud_ui::dialogs {

namespace {

using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::session::Session;

// Ignores case for A to Z only; other bytes, including those of accented letters in UTF-8, must
// match exactly.
bool same_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A text of the table in the current language with each mark ("%N") put in.
std::string clear_filled(std::string_view english, std::initializer_list<std::pair<std::string_view, std::string>> values) {
  std::string text(i18n::tr(english));
  for (const auto& [mark, value] : values) {
    // A mark that the sentence does not contain is passed over, so a caller can give the same
    // values to several sentences.
    if (const std::size_t at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), value);
  }
  return text;
}

// "1 clip", "3 files" in the current language.
std::string count_phrase(std::size_t n, bool clips) {
  if (n == 1) return std::string(i18n::tr(clips ? "1 clip" : "1 file"));
  return clear_filled(clips ? "%N clips" : "%N files", {{"%N", std::to_string(n)}});
}

// Appended, not "\"" + string: GCC 12 warns falsely (-Wrestrict) there.
std::string in_quotes(std::string_view text) { return std::string("\"").append(text).append("\""); }

// A retimed clip counts as using both the audio it plays now and the original it was made from.
bool uses(const davud_model::clip::Clip& clip, SourceId source) {
  return clip.audio_source() == source || (clip.retime && clip.retime->original == source);
}

// Indexed by the number of the session's frame rate in open_for_command, so the order must follow
// that enumeration.
constexpr std::array<std::string_view, 15> kFrameRates{"23.976", "24",    "25",         "29.97", "29.97 Drop",
                                                       "30",     "47.952", "48",        "50",    "59.94",
                                                       "59.94 Drop", "60", "100",       "119.88", "120"};

std::string bit_depth_text(davud_model::session::BitDepthSetting depth) {
  switch (depth) {
    case davud_model::session::BitDepthSetting::Int16: return "16";
    case davud_model::session::BitDepthSetting::Int24: return "24";
    case davud_model::session::BitDepthSetting::Float32: return "32f";
  }
  return "24";
}

// Falls back when the key is missing and also when the stored value is NaN or infinite.
double value_or(const davud_model::session::EditState& edit, const std::string& key, double fallback) {
  const auto found = edit.values.find(key);
  return found != edit.values.end() && std::isfinite(found->second) ? found->second : fallback;
}

// Stops at the limit of the type instead of overflowing, with the sign kept.
std::int64_t times_four(std::int64_t length) {
  std::int64_t out = 0;
  if (__builtin_mul_overflow(length, 4, &out)) {
    return length > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return out;
}

}  // namespace

// Starts at the number of busses plus one and counts up until neither a bus nor a track has the
// name, ignoring ASCII case. With two busses and a track called "bus 3", the result is "Bus 4".
std::string first_free_bus_name(const davud_model::session::Session& session) {
  for (std::uint64_t n = session.busses.size() + 1;; ++n) {
    const std::string name = "Bus " + std::to_string(n);
    const bool taken =
        std::ranges::any_of(session.busses, [&](const auto& bus) { return same_ascii(bus.name, name); }) ||
        std::ranges::any_of(session.tracks, [&](const auto& track) { return same_ascii(track.name, name); });
    if (!taken) return name;
  }
}

// Starts at 1, so gaps are filled: beside "Group 1" and "Group 3" the answer is "Group 2". Case
// matters here, unlike for bus names.
std::string first_free_group_name(const davud_model::session::Session& session) {
  for (std::uint64_t n = 1;; ++n) {
    const std::string name = "Group " + std::to_string(n);
    if (std::ranges::none_of(session.groups, [&](const auto& group) { return group.name == name; })) return name;
  }
}

// Returns the rows with the ticked tracks in front, and how many of them there are. Session order
// is kept within both parts: tracks A, B, C, D with B and D ticked give B, D, A, C and 2.
std::pair<std::vector<GroupRow>, std::uint64_t> ticked_first(
    const davud_model::session::Session& session, const std::function<bool(davud_model::TrackId)>& ticked) {
  std::vector<GroupRow> first;
  std::vector<GroupRow> rest;
  for (const auto& track : session.tracks) {
    GroupRow row{track.name, track.id, ticked(track.id)};
    (row.ticked ? first : rest).push_back(std::move(row));
  }
  const std::uint64_t leading = first.size();
  first.insert(first.end(), rest.begin(), rest.end());
  return {std::move(first), leading};
}

// Builds the question shown before clips and files are removed, or nothing when none of the ids is
// found in the session. It is made of up to three sentences: what is removed, which further clips
// go with the files, and whether the files stay on disk.
std::optional<std::string> clear_message(const davud_model::session::Session& session,
                                         const std::vector<davud_model::ClipId>& clips,
                                         const std::vector<davud_model::SourceId>& sources) {
  const auto cleared = [&](ClipId id) { return std::ranges::find(clips, id) != clips.end(); };
  std::vector<std::string> clip_names;
  // Walking the tracks, not the given ids, means that an id with no clip on a track is not
  // counted.
  for (const auto& track : session.tracks) {
    for (const auto& clip : track.clips()) {
      if (cleared(clip.id)) clip_names.push_back(clip.name);
    }
  }
  std::vector<const davud_model::source::Source*> files;
  for (const auto id : sources) {
    // Ids without a source are dropped, so the wording counts what was found, not what was asked
    // for.
    if (const auto* source = session.source(id)) files.push_back(source);
  }
  const std::size_t c = clip_names.size();
  const std::size_t f = files.size();
  if (c == 0 && f == 0) return std::nullopt;
  std::string text;
  // A single item is named; more than one is counted. Two clips and one file read "Remove 2 clips
  // and 1 file from the project?", and the last case takes several items of one sort.
  if (c == 1 && f == 0) {
    text = clear_filled("Remove the clip %N from the project?", {{"%N", in_quotes(clip_names.front())}});
  } else if (c == 0 && f == 1) {
    text = clear_filled("Remove the file %N from the project?", {{"%N", in_quotes(files.front()->name)}});
  } else if (c > 0 && f > 0) {
    text = clear_filled("Remove %C and %F from the project?", {{"%C", count_phrase(c, true)}, {"%F", count_phrase(f, false)}});
  } else {
    text = clear_filled("Remove %C from the project?", {{"%C", c > 0 ? count_phrase(c, true) : count_phrase(f, false)}});
  }
  // Clips on the timeline that play a cleared file and are not cleared themselves go with it.
  std::vector<std::pair<std::string, std::uint64_t>> used;
  for (const auto* file : files) {
    std::uint64_t count = 0;
    for (const auto& clip : session.all_clips()) {
      // Clips that are being cleared anyway are left out, since the first sentence already covers
      // them.
      if (uses(clip, file->id) && !cleared(clip.id)) ++count;
    }
    if (count != 0) used.emplace_back(file->name, count);
  }
  if (!used.empty()) {
    std::uint64_t s = 0;
    for (const auto& [name, count] : used) s += count;
    const bool one = s == 1;
    const std::size_t u = used.size();
    const std::initializer_list<std::pair<std::string_view, std::string>> values = {
        {"%S", std::to_string(s)}, {"%Q", in_quotes(used.front().first)}, {"%U", std::to_string(u)}};
    std::string_view sentence;
    // The wording depends on how many of the f files are in use (u) and by how many clips (s).
    // With 3 files, 2 of them used by 5 clips in total, the last case gives "2 of the files are
    // used by 5 clips on the timeline, which are removed too."
    if (u == 1 && f == 1) {
      sentence = one ? "It is used by a clip on the timeline, which is removed too."
                     : "It is used by %S clips on the timeline, which are removed too.";
    } else if (u == 1) {
      sentence = one ? "%Q is used by a clip on the timeline, which is removed too."
                     : "%Q is used by %S clips on the timeline, which are removed too.";
    } else if (u == f) {
      sentence = one ? "They are used by a clip on the timeline, which is removed too."
                     : "They are used by %S clips on the timeline, which are removed too.";
    } else {
      sentence = one ? "%U of the files are used by a clip on the timeline, which is removed too."
                     : "%U of the files are used by %S clips on the timeline, which are removed too.";
    }
    text.append(" ").append(clear_filled(sentence, values));
  }
  // Said only when no file is marked unsaved. The check on f is needed because none_of is true for
  // an empty list.
  if (f > 0 && std::ranges::none_of(files, [](const auto* file) { return file->unsaved; })) {
    text.append(" ").append(i18n::tr(f == 1 ? "The file stays on disk." : "The files stay on disk."));
  }
  return text;
}

// Lists the sources no longer in use and counts those lying outside the project; gives nothing
// when there are none.
std::optional<RemoveUnused> remove_unused_state(const davud_model::session::Session& session,
                                                const std::optional<std::string>& project_path) {
  const auto unused = davud_engine::cmd::clip_list::unused_sources(session);
  if (unused.empty()) return std::nullopt;
  bool has_folder = false;
  if (project_path) has_folder = davud_engine::io::session_file(*project_path).has_parent_path();
  RemoveUnused state;
  for (const auto id : unused) {
    const auto* source = session.source(id);
    if (!source) continue;
    state.names.push_back(source->name);
    // Counts as outside when the source is unsaved, the project has no folder yet or the path is
    // absolute. In a project with a folder, "audio/kick.wav" does not count, while an absolute
    // path does.
    if (source->unsaved || !has_folder || std::filesystem::path(source->path).is_absolute()) ++state.outside;
  }
  return state;
}

// Keeps 44100 and 48000, takes other multiples of 44100 down to 44100, and turns the rest into
// 48000: 88200 gives 44100, 96000 gives 48000, and so does 0.
std::uint32_t mp3_rate_for(std::uint32_t rate) {
  if (rate == 44100 || rate == 48000) return rate;
  return rate != 0 && rate % 44100 == 0 ? 44100 : 48000;
}

// A project path that is a bare file name has an empty parent, and then home is used as if there
// were no project.
std::string bounce_folder(const std::optional<std::string>& project_path, const std::string& home) {
  if (project_path) {
    const std::string folder = std::filesystem::path(*project_path).parent_path().string();
    if (!folder.empty()) return folder;
  }
  return home;
}

void Dialogs::open_new_bus(const AppCore& core, NewBusFor target) {
  pending = NewBus{first_free_bus_name(core.engine.session()), target};
}

// Opens the group form with the members ticked and listed first. Returns false if the group no
// longer exists.
bool Dialogs::open_modify_group(const AppCore& core, std::uint64_t id) {
  const auto& session = core.engine.session();
  const auto* group = session.group(id);
  if (!group) return false;
  auto [rows, leading] = ticked_first(session, [&](davud_model::TrackId track) {
    return std::ranges::find(group->members, track) != group->members.end();
  });
  pending = GroupForm{id, group->name, std::move(rows), leading, group->edit, group->mix};
  return true;
}

bool Dialogs::open_auto_rename(const AppCore& core, std::vector<davud_model::ClipId> clips) {
  const auto& session = core.engine.session();
  if (clips.empty() || session.tracks.empty()) return false;
  const davud_model::clip::Clip* found = nullptr;
  for (const auto id : clips) {
    // The first id that still has a clip decides which naming scheme is shown; the form
    // nevertheless receives the full list of ids.
    if (auto hit = session.find_clip(id)) {
      found = hit->clip;
      break;
    }
  }
  if (!found) return false;
  // Starting values for a clip without a scheme, or with one the session does not hold.
  StripNames names{"", "", 1, 0};
  if (found->auto_name) {
    if (auto scheme = session.auto_names.find(*found->auto_name); scheme != session.auto_names.end()) {
      names = StripNames::from(scheme->second);
    }
  }
  pending = AutoRename{std::move(clips), std::move(names)};
  return true;
}

bool Dialogs::open_clear(const AppCore& core, std::vector<davud_model::ClipId> clips,
                         std::vector<davud_model::SourceId> sources) {
  // The message has to be built before the two lists are moved into the form below.
  auto message = clear_message(core.engine.session(), clips, sources);
  if (!message) return false;
  pending = ClearClips{std::move(clips), std::move(sources), std::move(*message)};
  return true;
}

bool Dialogs::open_remove_unused(const AppCore& core) {
  auto state = remove_unused_state(core.engine.session(), core.engine.path());
  if (!state) return false;
  pending = std::move(*state);
  return true;
}

// Gives back the suggestion unless it is the open project's own file, in which case " Template"
// goes before the extension: "/music/Song.kelx" becomes "/music/Song Template.kelx". Both paths
// are normalized as text first, so "/music/./Song.kelx" is recognised too.
std::string template_path(const std::string& suggested, const std::optional<std::string>& project) {
  namespace fs = std::filesystem;
  if (!project) return suggested;
  const fs::path own = davud_engine::io::session_file(fs::path(*project)).lexically_normal();
  const fs::path proposed = fs::path(suggested).lexically_normal();
  if (proposed != own) return suggested;
  // A template holds no clips: written over the open project it would take
  // every clip out of the project's own file.
  return (proposed.parent_path() / (proposed.stem().string() + " Template" + proposed.extension().string())).string();
}

// Returns true when a dialog has been put into pending. False means that none was opened, because
// the id has no dialog, the needed clip is missing, or the command can run without asking.
bool Dialogs::open_for_command(const AppCore& core, std::string_view id) {
  // Done before anything is matched, so an earlier after_save is dropped even when no dialog
  // opens.
  after_save.reset();
  const std::string home = files::default_dir();
  const auto& session = core.engine.session();
  const std::string& name = session.name;
  const auto selected = davud_engine::cmd::clip_ids_param(core.engine, nlohmann::ordered_json::object());
  // Looks at the first selected id alone; if that one has no clip, the later ones are not tried.
  const auto first_clip = [&]() -> std::optional<davud_model::session::FoundClip> {
    if (selected.empty()) return std::nullopt;
    return session.find_clip(selected.front());
  };
  const auto path_prompt = [&](std::string command, std::string title) {
    pending = PathPrompt{std::move(command), std::move(title), home, "path"};
    return true;
  };
  if (id == "track.new") {
    pending = new_tracks::NewTracks{};
    return true;
  }
  if (id == "session.new") {
    pending = NewSession{};
    return true;
  }
  if (id == "session.open") return path_prompt("session.open", "Open Project");
  if (id == "file.import_audio") return path_prompt("file.import_audio", "Import Audio");
  if (id == "file.import_midi") return path_prompt("file.import_midi", "Import MIDI");
  // A project that already has a path is saved without a dialog. One without a path goes on to the
  // next test and is asked for one.
  if (id == "session.save" && core.engine.path()) return false;
  if (id == "session.save" || id == "session.save_as" || id == "session.save_copy") {
    // Suggests a folder of its own for the project: home "/music" and name "Song" give
    // "/music/Song/Song.kelx". Without a home it is the bare name with the other extension.
    const std::string suggested = home.empty() ? name + ".kelxz" : home + "/" + name + "/" + name + ".kelx";
    // A first plain save is carried out as "session.save_as"; a copy keeps its own command.
    pending = PathPrompt{id == "session.save_copy" ? "session.save_copy" : "session.save_as", "Save Project As",
                         suggested, "path"};
    return true;
  }
  if (id == "file.bounce_mix") {
    Bounce bounce;
    bounce.path = bounce_folder(core.engine.path(), home) + "/" + name + " Mix.wav";
    // The form starts at 44100 or 48000 whatever the session runs at, so a 96000 Hz session begins
    // with 48000.
    bounce.sample_rate = mp3_rate_for(session.sample_rate.hz);
    pending = std::move(bounce);
    return true;
  }
  if (id == "edit.repeat") {
    pending = NumberPrompt{"edit.repeat", "Repeat", "count", "times", 2.0};
    return true;
  }
  if (id == "event.transpose") {
    pending = NumberPrompt{"event.transpose", "Transpose", "semitones", "semitones", 12.0};
    return true;
  }
  if (id == "event.quantize") {
    pending = NumberPrompt{"event.quantize", "Quantize strength", "strength", "%", 100.0};
    return true;
  }
  if (id == "event.change_velocity") {
    pending = NumberPrompt{"event.change_velocity", "Change Velocity", "add", "velocity (+ or -)", 10.0};
    return true;
  }
  if (id == "edit.fades_create") {
    pending = Fades{};
    return true;
  }
  if (id == "edit.remove_silence") {
    // Starts from the settings held in silence, while forms such as Fades start from their
    // defaults.
    pending = RemoveSilence{silence};
    return true;
  }
  if (id == "edit.shift") {
    pending = MoveInTime{};
    return true;
  }
  if (id == "setup.click_countoff") {
    const auto& edit = session.edit;
    ClickCountIn click;
    click.volume_db = value_or(edit, "click.volume_db", -6.0);
    click.accent_note = value_or(edit, "click.accent_note", 84.0);
    click.normal_note = value_or(edit, "click.normal_note", 72.0);
    // Flags are stored by presence: a name missing from the set reads as false.
    click.only_during_record = edit.flags.contains("click.only_during_record");
    click.quarters = edit.flags.contains("click.quarters");
    click.click = edit.click;
    click.countoff = edit.countoff;
    click.countoff_bars = edit.countoff_bars;
    pending = click;
    return true;
  }
  if (id == "setup.session") {
    const auto rate = static_cast<std::size_t>(session.frame_rate);
    // A rate beyond the end of the table shows as "30"; number 3, for example, picks "29.97".
    pending = ProjectFormat{name, std::string(rate < kFrameRates.size() ? kFrameRates[rate] : "30"),
                            bit_depth_text(session.bit_depth)};
    return true;
  }
  if (id == "file.score_setup") {
    pending = ScoreSetupForm{davud_engine::score::ScoreSetup::from_session(session)};
    return true;
  }
  if (id == "clip.rename") {
    const auto found = first_clip();
    if (!found) return false;
    pending = RenameClip{found->clip->name, found->clip->id};
    return true;
  }
  if (id == "clip.loop") {
    const auto found = first_clip();
    if (!found) return false;
    const auto format = session.edit.main_counter;
    ClipLooping loop;
    // The loop is proposed at four times the clip's length: 48000 samples open as 192000.
    loop.opening_length = times_four(found->clip->length);
    loop.clip_start = found->clip->start;
    // The clip's start is passed along with the length because in musical units the same number of
    // samples can read differently at another tempo. Both values must be set before this call.
    loop.length_text = davud_time::format::format_length(loop.clip_start, loop.opening_length, format,
                                                         session.sample_rate.hz, session.tempo, session.frame_rate);
    loop.opening_text = loop.length_text;
    loop.length_format = format;
    pending = std::move(loop);
    return true;
  }
  if (id == "clip.auto_rename") return open_auto_rename(core, selected);
  if (id == "clip.clear") return open_clear(core, selected, session.edit.selected_sources);
  // Files are deleted only once the list of them has been shown and confirmed.
  if (id == "clip.remove_unused") return open_remove_unused(core);
  if (id == "track.group") {
    const auto& chosen = session.edit.selected_tracks;
    auto [rows, leading] = ticked_first(
        session, [&](davud_model::TrackId track) { return std::ranges::find(chosen, track) != chosen.end(); });
    // The missing id sets this apart from open_modify_group, which passes one. A new group starts
    // with both edit and mix switched on.
    pending = GroupForm{std::nullopt, first_free_group_name(session), std::move(rows), leading, true, true};
    return true;
  }
  // The remaining ids are left to path_dialog; if it has no prompt for the id, nothing opens.
  auto prompt = files::path_dialog(id, home, name);
  if (!prompt) return false;
  // Only the suggestion in the prompt is changed here, before the user sees it.
  if (id == "session.save_template") prompt->path = template_path(prompt->path, core.engine.path());
  pending = std::move(*prompt);
  return true;
}

}  // namespace davud_ui::dialogs
