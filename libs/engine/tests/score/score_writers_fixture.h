#pragma once
// Hand-made notation models for the writer tests, and the independent tools
// that judge the written files.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../audio-io/tests/tools.h"
#include "davud/engine/score/layout.h"
#include "davud/engine/score/setup.h"

namespace score_writers_fixture {

using davud_engine::score::Item;
using davud_engine::score::Measure;
using davud_engine::score::Part;
using davud_engine::score::ScoreSetup;
namespace tools = davud_audio_io::test_tools;

inline Item rest(std::uint32_t duration) { return Item{{}, duration, false, false}; }
inline Item chord(std::vector<std::uint8_t> pitches, std::uint32_t duration, bool tie_start = false,
                  bool tie_stop = false) {
  return Item{std::move(pitches), duration, tie_start, tie_stop};
}
inline Measure measure(std::vector<Item> items, std::uint32_t beats = 4, std::uint32_t beat_type = 4) {
  return Measure{std::move(items), beats, beat_type};
}

// How many times `needle` occurs in `text`.
inline std::size_t count(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

inline std::filesystem::path scratch(const std::string& name) {
  const auto dir = std::filesystem::path(DAVUD_TEST_TMP) / "score";
  std::filesystem::create_directories(dir);
  return dir / name;
}

inline void save(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// xmllint reads the file as well-formed XML (it does not fetch the DTD).
inline void expect_well_formed(const std::filesystem::path& path) {
  ASSERT_TRUE(tools::have_tool("xmllint")) << "xmllint is not installed (scripts/setup installs libxml2-utils)";
  const auto result = tools::run("xmllint --noout '" + path.string() + "' 2>&1; echo status=$?");
  EXPECT_NE(result.out.find("status=0"), std::string::npos) << result.out;
}

// The page drawn by rsvg-convert at its own size: width, height and the
// share of dark pixels (read back as grey bytes by ffmpeg).
struct Raster {
  int width = 0;
  int height = 0;
  double dark_share = 0;
};

inline Raster rasterise(const std::filesystem::path& svg) {
  Raster out;
  if (!tools::have_tool("rsvg-convert") || !tools::have_tool("ffmpeg") || !tools::have_tool("ffprobe")) {
    ADD_FAILURE() << "rsvg-convert, ffmpeg and ffprobe are needed (scripts/setup installs them)";
    return out;
  }
  const std::string png = svg.string() + ".png";
  const auto drawn = tools::run("rsvg-convert -f png -b white -o '" + png + "' '" + svg.string() + "' 2>&1; echo status=$?");
  EXPECT_NE(drawn.out.find("status=0"), std::string::npos) << drawn.out;
  const std::string width = tools::ffprobe_entry(png, "stream=width");
  const std::string height = tools::ffprobe_entry(png, "stream=height");
  out.width = width.empty() ? 0 : std::stoi(width);
  out.height = height.empty() ? 0 : std::stoi(height);
  const auto grey = tools::run("ffmpeg -v error -i '" + png + "' -f rawvideo -pix_fmt gray -");
  std::size_t dark = 0;
  for (const char byte : grey.out) dark += static_cast<unsigned char>(byte) < 192 ? 1 : 0;
  out.dark_share = grey.out.empty() ? 0.0 : static_cast<double>(dark) / static_cast<double>(grey.out.size());
  return out;
}

}  // namespace score_writers_fixture
