// Notes and pitches of sox-made tones against aubio: the notes aubionotes
// reads in the same file, and the frequencies aubiopitch's YIN measures.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "davud/dsp/pitch_detect/yin.h"
#include "tool_audio.h"

namespace yin_aubio_test {

using davud_dsp::pitch_detect::audio_to_notes;
using davud_dsp::pitch_detect::yin;

struct Tone {
  double pad;     // silence before it, seconds
  std::string synth;  // sox synth type and frequency
  int note;       // the MIDI note it sounds
};

// A melody of plain and harmonically rich tones of 0.4 s each, in the range
// where aubionotes reads reliably (it reads a 110 Hz sine as note 46).
const Tone kMelody[] = {
    {0.2, "sawtooth 220 gain -9", 57},   {0.15, "sine 293.66 gain -6", 62}, {0.15, "triangle 440 gain -6", 69},
    {0.15, "square 659.26 gain -12", 76}, {0.15, "sine 880 gain -6", 81},    {0.2, "sawtooth 196 gain -9", 55},
    {0.1, "sine 1046.5 gain -6", 84},
};

TEST(YinAubioTest, NotesAgreeWithAubionotes) {
  ASSERT_TRUE(tool_audio::have("sox")) << "sox is not installed (scripts/setup installs it)";
  ASSERT_TRUE(tool_audio::have("aubionotes")) << "aubionotes is not installed (scripts/setup installs aubio-tools)";
  for (const int rate : {44'100, 48'000}) {
    std::string effects;
    for (const Tone& t : kMelody) {
      if (!effects.empty()) effects += " : ";
      effects += "synth 0.4 " + t.synth + " fade 0.005 0.4 0.02 pad " + std::to_string(t.pad) + " 0";
    }
    effects += " pad 0 0.2";
    const std::string wav = tool_audio::scratch("melody_" + std::to_string(rate) + ".wav");
    ASSERT_TRUE(tool_audio::sox_make(wav, rate, effects));
    const std::vector<float> samples = tool_audio::sox_read(wav);
    ASSERT_FALSE(samples.empty());
    std::string printed;
    ASSERT_TRUE(tool_audio::run("aubionotes -i '" + wav + "' 2>/dev/null", printed));
    const auto aubio = tool_audio::rows(printed, 3);  // note, start, end

    const auto ours = audio_to_notes(samples, static_cast<float>(rate));
    ASSERT_EQ(ours.size(), aubio.size()) << rate;
    ASSERT_EQ(ours.size(), std::size(kMelody)) << rate;
    double at = 0.0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
      at += kMelody[i].pad;
      const double start = static_cast<double>(ours[i].start) / rate;
      EXPECT_EQ(ours[i].note, static_cast<int>(std::lround(aubio[i][0]))) << rate << " note " << i;
      EXPECT_EQ(ours[i].note, kMelody[i].note) << rate << " note " << i;
      // Our first frame of a note may start up to one frame (46 ms) before
      // the tone, once it holds enough of it; aubionotes reports a few tens
      // of milliseconds after the attack.
      EXPECT_NEAR(start, aubio[i][1], 0.08) << rate << " note " << i;
      EXPECT_GE(start, at - 0.046) << rate << " note " << i;
      EXPECT_LE(start, at + 0.01) << rate << " note " << i;
      EXPECT_LE(ours[i].start, ours[i].end);
      at += 0.4;
    }
  }
}

// Low and high single tones: the frequency our YIN finds in the middle of the
// tone against the median of aubiopitch's YIN over it.
TEST(YinAubioTest, FrequenciesAgreeWithAubiopitch) {
  ASSERT_TRUE(tool_audio::have("sox")) << "sox is not installed (scripts/setup installs it)";
  ASSERT_TRUE(tool_audio::have("aubiopitch")) << "aubiopitch is not installed (scripts/setup installs aubio-tools)";
  const char* tones[] = {"sine 55", "sawtooth 82.41", "sine 110", "triangle 146.83", "square 392", "sine 1244.5"};
  for (const char* tone : tones) {
    const std::string wav = tool_audio::scratch("pitch.wav");
    ASSERT_TRUE(tool_audio::sox_make(wav, 48'000, std::string("synth 0.6 ") + tone + " gain -6"));
    const std::vector<float> samples = tool_audio::sox_read(wav);
    ASSERT_EQ(samples.size(), 28'800u);
    std::string printed;
    ASSERT_TRUE(tool_audio::run("aubiopitch -p yin -B 2048 -H 512 -i '" + wav + "' 2>/dev/null", printed));
    std::vector<double> theirs;
    for (const auto& row : tool_audio::rows(printed, 2)) {
      if (row[0] > 0.1 && row[0] < 0.45 && row[1] > 0.0) theirs.push_back(row[1]);
    }
    ASSERT_FALSE(theirs.empty()) << tone;
    const double reference = tool_audio::median(theirs);
    const auto ours = yin(std::span<const float>(samples).subspan(12'000, 2'208), 48'000.0F, 50.0F, 1600.0F, 0.15F);
    ASSERT_TRUE(ours.has_value()) << tone;
    EXPECT_NEAR(tool_audio::cents_between(*ours, reference), 0.0, 5.0) << tone << ": ours " << *ours
                                                                         << " Hz, aubiopitch " << reference << " Hz";
  }
}

}  // namespace yin_aubio_test
