/*
 * Tells which track kinds hold clips, and gives the reason clips are turned away from the other
 * kinds; no value means there is no objection.
 */
#include "davud/engine/edit/track_takes.h"

#include <variant>

namespace davud_engine::edit {

using davud_model::track::TrackKind;

bool holds_clips(TrackKind kind) noexcept {
  return kind == TrackKind::Audio || kind == TrackKind::Midi || kind == TrackKind::Instrument ||
         kind == TrackKind::Video;
}

std::optional<std::string_view> refusal(TrackKind kind, std::span<const davud_model::clip::Clip> clips) noexcept {
  if (holds_clips(kind) || clips.empty()) return std::nullopt;
  // Only the first clip picks the wording; the empty test above is what makes front() valid.
  const auto& content = clips.front().content;
  if (std::holds_alternative<davud_model::clip::AudioContent>(content)) return "audio clips go on audio tracks";
  if (std::holds_alternative<davud_model::clip::MidiContent>(content)) return "MIDI clips go on MIDI tracks";
  return "video clips go on video tracks";
}

}  // namespace davud_engine::edit
