#pragma once
// The Remove Silence dialog: its form, the naming fields its clips are named
// with, the commands it builds, and the preview scan that finds the stretches
// of sound the command would keep. The scan runs on a thread of its own over
// a snapshot of the session, one at a time; a newer key (another setting or
// another session revision) cancels it and the next frame starts it again.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "davud/engine/engine.h"
#include "davud/engine/io/strip.h"
#include "davud/model/ids.h"
#include "davud/time/units.h"
#include "davud/ui/dialogs/dialog.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::dialogs::remove_silence {

// Per scanned track, in scan order, the stretches of sound (samples) the command would keep.
using Found = std::vector<std::pair<davud_model::TrackId, std::vector<davud_time::Range>>>;
using FoundRanges = std::shared_ptr<const Found>;

struct Summary {
  std::uint64_t ranges = 0;
  std::uint64_t tracks = 0;  // tracks with at least one range
  friend bool operator==(const Summary&, const Summary&) = default;
};
Summary summarise(const Found& found);

// "Listening to the selection…" without a summary, "Nothing but silence in
// the selection." for none, else "3 stretches of sound on 2 tracks.".
std::string status_line(const std::optional<Summary>& summary);
// "New clips are named A1, A2 and so on."; empty when the name is blank.
std::string naming_line(const StripNames& names);
// "First clip: A1", or the words for keeping the names when the name is blank.
std::string first_name_line(const StripNames& names);

// The scan's parameters: the four settings, null where not finite.
Json settings_params(const SilenceSettings& settings);
// "edit.remove_silence" with the mode ("strip", "extract", "separate") and,
// when the name is not blank, the naming keys.
Command remove_silence_action(std::string_view mode, const SilenceSettings& settings, const StripNames& names);
// "clip.auto_rename" over the clips, with the naming keys when the name is not blank.
Command auto_rename_action(const std::vector<davud_model::ClipId>& clips, const StripNames& names);

// The running preview scan: owns its thread, which it cancels and joins when
// it goes (the scan stops at its next chunk).
class Scanning {
 public:
  // Starts the scan on a thread named "strip-silence-s"; none when no thread could start.
  static std::unique_ptr<Scanning> start(davud_engine::io::strip::StripScan scan);
  ~Scanning();
  Scanning(const Scanning&) = delete;
  Scanning& operator=(const Scanning&) = delete;

  void cancel() const { stop_->store(true); }
  // The thread has ended: with the ranges it found, or none when cancelled.
  bool ended() const { return state_->ended.load(std::memory_order_acquire); }
  FoundRanges take() const { return state_->found; }

 private:
  struct Shared {
    std::atomic<bool> ended{false};
    FoundRanges found;  // written before `ended`, read after it
  };
  Scanning(davud_engine::io::strip::StopFlag stop, std::shared_ptr<Shared> state);

  davud_engine::io::strip::StopFlag stop_;
  std::shared_ptr<Shared> state_;
  std::thread thread_;
};

// The preview state the dialog layer keeps while the program runs.
class Preview {
 public:
  // Polls the running scan and starts one for the current key when needed;
  // answers what to draw (none while nothing was found yet). Never waits.
  FoundRanges update(const davud_engine::Engine& engine, const SilenceSettings& settings);
  // The summary of the held result while no scan runs.
  std::optional<Summary> found() const;
  bool scanning() const { return scanning_ != nullptr; }
  // Ends the scan (cancel and join) and forgets the result.
  void stop();
  // Whether a scan runs or anything is held or shown.
  bool active() const { return scanning_ || result_ || handed_; }
  // The result last handed to the lanes.
  const FoundRanges& handed() const { return handed_; }
  void hand_over(FoundRanges found) { handed_ = std::move(found); }

 private:
  struct Key {
    std::uint64_t revision = 0;
    SilenceSettings settings;
    friend bool operator==(const Key&, const Key&) = default;
  };
  void finish(FoundRanges found, const Key& key);

  std::unique_ptr<Scanning> scanning_;
  std::optional<Key> scan_key_;
  std::optional<Key> result_key_;
  FoundRanges result_;
  FoundRanges handed_;
};

// The naming fields (name, number, digits, suffix) and the first name.
void strip_name_fields(StripNames& names, std::string_view number_label, std::string_view digits_label);

// One frame of the preview, kept in `dialogs`: drives the scan and hands what it found to the lanes.
void preview_frame(AppCore& core, Dialogs& dialogs, const SilenceSettings& settings);
// The dialog is gone: the scan ends and the lanes stop showing it.
void end_preview(AppCore& core, Dialogs& dialogs);

// What the form asks for this frame.
struct FormResult {
  std::optional<Command> command;
  bool to_naming = false;
};
// The Remove Silence form, with the naming and preview `dialogs` keeps; Enter means "Remove".
FormResult remove_silence_form(AppCore& core, Dialogs& dialogs, RemoveSilence& form, bool enter);

}  // namespace davud_ui::dialogs::remove_silence
