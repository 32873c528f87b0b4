#pragma once
// Test signals made by sox: segments of its synth, each at a gain, read back
// as planar 32-bit float audio.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "loudness_oracle.h"

namespace davud_dsp_test::loudness_sox {

using loudness_oracle::Planar;

// One sox-made segment: `synth` arguments and a gain in dB.
struct Segment {
  double seconds;
  std::string wave;  // synth arguments, optionally followed by effects: "sine 1000 fade h 0.1 1 0.1"
  double gain_db;
};

// Runs sox and reads its raw 32-bit float output as planar audio; fails the
// test when sox is missing or fails.
inline Planar sox_audio(std::uint32_t rate, std::size_t channels, const std::vector<Segment>& segments) {
  Planar out(channels);
  for (const Segment& s : segments) {
    const std::string command = "sox -q -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                                " -b 32 -e floating-point -t raw - synth " + std::to_string(s.seconds) + " " +
                                s.wave + " vol " + std::to_string(s.gain_db) + "dB";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
      ADD_FAILURE() << "cannot run sox: " << command;
      return {};
    }
    std::vector<float> chunk(channels * 65536);
    std::size_t got = 0;
    while ((got = std::fread(chunk.data(), sizeof(float) * channels, 65536, pipe)) > 0) {
      for (std::size_t c = 0; c < channels; ++c) {
        for (std::size_t i = 0; i < got; ++i) out[c].push_back(chunk[i * channels + c]);
      }
    }
    const int status = pclose(pipe);
    if (status != 0) {
      ADD_FAILURE() << "sox failed (is it installed?): " << command;
      return {};
    }
  }
  return out;
}

}  // namespace davud_dsp_test::loudness_sox
