#pragma once
// The pending dialog: one of 24 kinds, each holding its form's state, and the
// dialog layer the application owns (the pending dialog, the command waiting
// for a save, the pending session and the remembered Remove Silence
// settings), with the openers that fill it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/audio-io/format.h"
#include "davud/engine/io/strip_names.h"
#include "davud/engine/score/setup.h"
#include "davud/model/ids.h"
#include "davud/time/format.h"
#include "davud/ui/dialogs/new_tracks.h"
#include "davud/ui/dialogs/picked_file.h"
#include "davud/ui/dialogs/place_clip.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::dialogs {

namespace remove_silence {
class Preview;
}

using Json = nlohmann::ordered_json;

// One command with its parameters.
struct Command {
  std::string id;
  Json params = Json::object();
  friend bool operator==(const Command&, const Command&) = default;
};

// What a new bus is for: a track's output or input routed to it, or a send.
struct NewBusFor {
  davud_model::TrackId track;
  bool send = false;
  bool input = false;       // route: the track's input instead of its output
  std::uint64_t slot = 0;   // send: the slot
  bool open = false;        // send: open the send's window afterwards
  friend bool operator==(const NewBusFor&, const NewBusFor&) = default;
};

enum class MoveUnit : std::uint8_t { Ms, Seconds, Beats, Bars, Samples };

// The four Remove Silence settings.
struct SilenceSettings {
  double threshold_db = -48.0;
  double min_length_ms = 50.0;
  double pad_before_ms = 5.0;
  double pad_after_ms = 20.0;
  friend bool operator==(const SilenceSettings&, const SilenceSettings&) = default;
};

using StripNames = davud_engine::io::strip::StripNames;

// ---- the form states, by kind ----
struct NewSession {
  std::string name = "Untitled";
  std::string bit_depth = "24";
  std::uint32_t sample_rate = 48000;
  PickedSlot saved_as;  // the save dialog Create opened, while it is open
};
struct Bounce {
  std::string path;
  std::string bit_depth = "24";
  std::uint32_t bitrate = 320;
  std::uint32_t sample_rate = 44100;
  bool normalize = false;
  bool dither = false;
  bool real_time = true;
  davud_audio_io::FileFormat format = davud_audio_io::FileFormat::Wav;
  PickedSlot browsed;  // the dialog Browse opened, while it is open
};
struct RenameTrack {
  std::string name;
  davud_model::TrackId track;
};
struct RenameClip {
  std::string name;
  davud_model::ClipId clip;
};
struct RenameMarker {
  std::string name;
  std::uint64_t marker = 0;
};
struct NewBus {
  std::string name;
  NewBusFor target;
};
struct ClearClips {
  std::vector<davud_model::ClipId> clips;
  std::vector<davud_model::SourceId> sources;
  std::string message;
};
struct RemoveUnused {
  std::vector<std::string> names;
  std::uint64_t outside = 0;
  bool changed = false;  // the list was made again at a confirmation that found other files
};
struct PathPrompt {
  std::string command;
  std::string title;
  std::string path;
  std::string key = "path";
  bool focused = false;  // the path field has had the keyboard focus since the prompt opened
  // A title made of a menu's name and a command's label ("File - Save As
  // Template"): the two as the code writes them, to be translated apart.
  std::string menu;
  std::string label;
  PickedSlot browsed;  // the dialog Browse opened, while it is open
};
struct NumberPrompt {
  std::string command;
  std::string title;
  std::string key;
  std::string unit;
  double value = 0.0;
};
struct TempoChange {
  std::int64_t at = 0;
  double bpm = 120.0;
};
struct Fades {
  std::string curve = "equal power";
};
struct RemoveSilence {
  SilenceSettings settings;
};
struct RemoveSilenceRename {
  StripNames names;
  SilenceSettings settings;
};
struct AutoRename {
  std::vector<davud_model::ClipId> clips;
  StripNames names;
};
struct GroupRow {
  std::string name;
  davud_model::TrackId track;
  bool ticked = false;
};
struct GroupForm {
  std::optional<std::uint64_t> group;
  std::string name;
  std::vector<GroupRow> rows;
  std::uint64_t leading = 0;
  bool editing = true;
  bool mixing = true;
};
struct ProjectFormat {
  std::string name;
  std::string frame_rate;
  std::string bit_depth;
};
struct MoveInTime {
  double amount = 1.0;
  MoveUnit unit = MoveUnit::Seconds;
  bool later = true;
};
struct ClickCountIn {
  double volume_db = -6.0;
  double accent_note = 84.0;
  double normal_note = 72.0;
  std::uint32_t countoff_bars = 1;
  bool click = false;
  bool only_during_record = false;
  bool quarters = false;
  bool countoff = false;
};
struct ClipLooping {
  std::string length_text;
  std::string opening_text;
  std::int64_t opening_length = 0;
  std::int64_t clip_start = 0;
  std::uint32_t repeat_count = 4;
  std::uint8_t loop_mode = 0;
  davud_time::format::TimeFormat length_format = davud_time::format::TimeFormat::MinSecs;
};
struct ScoreSetupForm {
  davud_engine::score::ScoreSetup setup;
};
struct SaveChanges {
  Command held;
};

// In the order of the kind table: the index is the kind's number.
using Dialog = std::variant<new_tracks::NewTracks, NewSession, Bounce, RenameTrack, RenameClip, RenameMarker, NewBus,
                            ClearClips, RemoveUnused, PathPrompt, NumberPrompt, TempoChange, place_at::PlaceAt, Fades,
                            RemoveSilence, RemoveSilenceRename, AutoRename, GroupForm, ProjectFormat, MoveInTime,
                            ClickCountIn, ClipLooping, ScoreSetupForm, SaveChanges>;

// The kind's name as the control server reports it ("modify_group" for a group with an id).
std::string_view kind_name(const Dialog& dialog);
// The window title (English; the host translates it).
std::string title(const Dialog& dialog);

// A session delivered as bytes, waiting to be opened.
struct PendingSession {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// The dialog layer: one per application.
struct Dialogs {
  std::optional<Dialog> pending;
  // A command that waits for a save to finish.
  std::optional<Command> after_save;
  std::optional<PendingSession> pending_session;
  SilenceSettings silence;
  StripNames clip_names{"", "", 1, 0};
  // The Remove Silence preview scan; made when that dialog first draws.
  std::shared_ptr<remove_silence::Preview> silence_preview;

  // The kind name of the pending dialog; none when nothing is pending.
  std::optional<std::string_view> open_name() const;

  // Opens the dialog a command needs; false when the caller runs it as it is.
  bool open_for_command(const AppCore& core, std::string_view id);
  void open_rename_track(davud_model::TrackId track, std::string name);
  void open_rename_clip(davud_model::ClipId clip, std::string name);
  void open_rename_marker(std::uint64_t marker, std::string name);
  void open_new_bus(const AppCore& core, NewBusFor target);
  bool open_modify_group(const AppCore& core, std::uint64_t group);
  bool open_auto_rename(const AppCore& core, std::vector<davud_model::ClipId> clips);
  bool open_clear(const AppCore& core, std::vector<davud_model::ClipId> clips,
                  std::vector<davud_model::SourceId> sources);
  bool open_remove_unused(const AppCore& core);
};

}  // namespace davud_ui::dialogs
