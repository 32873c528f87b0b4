#pragma once
// Turns the MIDI clips of a MIDI or instrument track into calls on the
// track's instrument, block by block, at exact sample offsets inside the
// block: notes, controllers, articulation keyswitches and, after a jump of the
// play position, the last controller values before it (chasing). Also hands
// the sampler instrument its sample. Runs on whatever thread renders the
// strip; allocates nothing per block except the rare growth of the held-note
// list, and takes no lock.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "davud/dsp/plugin.h"
#include "davud/model/ids.h"
#include "davud/model/source.h"

namespace davud_model::session {
struct Session;
}
namespace davud_model::track {
struct Track;
}
namespace davud_mix::strip {
struct Strip;
}

namespace davud_mix::midi {

// Keyswitch notes: velocity of the note-on, lead before the articulation's
// position and length of the keyswitch note.
inline constexpr std::uint8_t kKeyswitchVelocity = 100;
inline constexpr double kKeyswitchLeadSeconds = 0.004;
inline constexpr double kKeyswitchLengthSeconds = 0.002;
// The held-note list never grows beyond this.
inline constexpr std::size_t kMaxHeldNotes = 128;

// A keyswitch note whose note-off is still to be sent.
struct HeldKeyswitch {
  bool held = false;
  std::uint8_t key = 0;
  friend bool operator==(const HeldKeyswitch&, const HeldKeyswitch&) = default;
};

// Schedules the notes, controllers and keyswitches of the track's active
// clip set that fall into [position, position + frames) (shifted by the
// track's MIDI offset). `chased` is true when chase_controllers ran just
// before for this block and left a keyswitch held.
void schedule_notes(const davud_model::session::Session& session, const davud_model::track::Track& track,
                    std::int64_t position, std::size_t frames, davud_dsp::Plugin& instrument,
                    std::vector<std::uint8_t>& held_notes, HeldKeyswitch& keyswitch, bool chased);

// Sends Reset All Controllers, then the latest value of every controller,
// pitch bend, channel pressure and program before the position (at offset 0),
// and presses the keyswitch of the articulation in force there.
void chase_controllers(const davud_model::session::Session& session, const davud_model::track::Track& track,
                       std::int64_t position, davud_dsp::Plugin& instrument, HeldKeyswitch& keyswitch);

// The track's MIDI offset in samples from the edit state's "midi.offset.<id>"
// values; 0 when absent or not finite.
std::int64_t midi_offset(const std::map<std::string, double>& values, davud_model::TrackId track) noexcept;

// Hands the strip's instrument the audio of `sample` from the session's pool
// when it is not the very object handed last (none when the insert has no
// sample or the pool lacks it).
void sync_sample(strip::Strip& strip, std::optional<davud_model::SourceId> sample,
                 const davud_model::session::Session& session);

// The allocation-free form: hands the strip's instrument `source`, a view of
// `audio` made off the audio thread, and swaps both with what the strip held,
// so that the old ones leave in the arguments instead of being freed here.
void hand_sample(strip::Strip& strip, davud_model::source::SharedAudio& audio,
                 std::shared_ptr<const davud_dsp::SampleSource>& source);

// One block of a strip's instrument: chases first when a chase is pending
// (and clears the request), then schedules. Does nothing without a working
// instrument instance.
void drive_instrument(const davud_model::session::Session& session, const davud_model::track::Track& track,
                      strip::Strip& strip, std::int64_t position, std::size_t frames);

// The sampler's view of one shared piece of decoded audio.
class PoolSample final : public davud_dsp::SampleSource {
 public:
  explicit PoolSample(davud_model::source::SharedAudio audio) noexcept : audio_(std::move(audio)) {}
  float sample_rate() const override;
  std::size_t num_channels() const override;
  std::optional<davud_dsp::SampleChannel> channel(std::size_t index) const override;
  std::size_t frames() const override;

 private:
  davud_model::source::SharedAudio audio_;
};

}  // namespace davud_mix::midi
