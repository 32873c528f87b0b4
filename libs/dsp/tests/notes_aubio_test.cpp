// Note reading of sox-made chords. aubio reads no pitch classes, so
// aubiopitch measures each tone of a chord on its own; the chord's profile
// must then name the pitch classes of those tones, its bass the lowest, and
// its tuning the tones' common deviation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "davud/dsp/note_reading.h"
#include "tool_audio.h"

namespace notes_aubio_test {

using davud_dsp::spectrum::read_notes;

struct Chord {
  const char* name;
  int rate;
  std::vector<int> notes;  // MIDI notes, lowest first
  double cents;            // common detuning
};

const Chord kChords[] = {
    {"c_major", 48'000, {48, 64, 67, 72}, 0.0},
    {"a_minor", 44'100, {45, 60, 64, 69}, 0.0},
    {"d_seventh_sharp", 48'000, {50, 66, 69, 72}, 12.0},
    {"e_minor_flat", 44'100, {40, 55, 59, 64}, -17.0},
    {"b_flat_major_sharp", 22'050, {46, 62, 65, 70}, 33.0},
};

double hz_of(int note, double cents) { return 440.0 * std::pow(2.0, (note - 69 + cents / 100.0) / 12.0); }

class NotesAubioTable : public testing::TestWithParam<Chord> {};

TEST_P(NotesAubioTable, PitchClassesBassAndTuningOfTheTones) {
  ASSERT_TRUE(tool_audio::have("sox")) << "sox is not installed (scripts/setup installs it)";
  ASSERT_TRUE(tool_audio::have("aubiopitch")) << "aubiopitch is not installed (scripts/setup installs aubio-tools)";
  const Chord& c = GetParam();
  std::string files;
  std::set<std::size_t> classes;
  std::vector<double> deviations;
  std::size_t lowest_class = 0;
  for (std::size_t i = 0; i < c.notes.size(); ++i) {
    const std::string wav = tool_audio::scratch(std::string(c.name) + "_" + std::to_string(i) + ".wav");
    ASSERT_TRUE(tool_audio::sox_make(wav, c.rate, "synth 1.5 sine " + std::to_string(hz_of(c.notes[i], c.cents))));
    files += " '" + wav + "'";
    // What the tone is, according to aubiopitch.
    std::string printed;
    ASSERT_TRUE(tool_audio::run("aubiopitch -p yin -B 2048 -H 1024 -i '" + wav + "' 2>/dev/null", printed));
    std::vector<double> hz;
    for (const auto& row : tool_audio::rows(printed, 2)) {
      if (row[0] > 0.3 && row[0] < 1.2 && row[1] > 0.0) hz.push_back(row[1]);
    }
    ASSERT_FALSE(hz.empty()) << c.name << " tone " << i;
    const double midi = 12.0 * std::log2(tool_audio::median(hz) / 440.0) + 69.0;
    const long nearest = std::lround(midi);
    classes.insert(static_cast<std::size_t>(nearest % 12));
    deviations.push_back(100.0 * (midi - static_cast<double>(nearest)));
    if (i == 0) lowest_class = static_cast<std::size_t>(nearest % 12);
  }
  const std::string mix = tool_audio::scratch(std::string(c.name) + ".wav");
  std::string ignored;
  ASSERT_TRUE(tool_audio::run("sox -V1 -m" + files + " '" + mix + "' 2>&1", ignored));
  const std::vector<float> samples = tool_audio::sox_read(mix);
  ASSERT_FALSE(samples.empty());

  const auto notes = read_notes(samples, static_cast<float>(c.rate));
  const auto all = notes.between(0.0F, 1e9F);
  // The strongest pitch classes of the chord are those of its tones.
  std::vector<std::size_t> order(12);
  for (std::size_t i = 0; i < 12; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return all.chroma[a] > all.chroma[b]; });
  const std::set<std::size_t> strongest(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(classes.size()));
  EXPECT_EQ(strongest, classes) << c.name;
  for (std::size_t i = classes.size(); i < 12; ++i) {
    EXPECT_LT(all.chroma[order[i]], 0.05F * all.chroma[order[0]]) << c.name << " class " << order[i];
  }
  const auto bass = std::max_element(all.bass.begin(), all.bass.end()) - all.bass.begin();
  EXPECT_EQ(static_cast<std::size_t>(bass), lowest_class) << c.name;
  // The tuning is read in 5-cent steps, so it lies within a step of the
  // deviation aubiopitch measured.
  EXPECT_NEAR(notes.tuning, tool_audio::median(deviations), 5.0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, NotesAubioTable, testing::ValuesIn(kChords),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace notes_aubio_test
