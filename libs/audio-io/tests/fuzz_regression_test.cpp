// The fuzz seeds and every input the fuzzer ever broke `decode` with, run
// through the normal build: each decodes to consistent audio or fails with an
// error. An input is one byte choosing the extension hint, then the file.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "davud/audio-io/decode.h"
#include "tools.h"

namespace davud_audio_io::fuzz_regression_test {

// Kept in step with fuzz/decode_fuzz.cpp.
constexpr std::array<std::string_view, 10> HINTS = {"wav", "aiff", "flac", "mp3", "ogg", "m4a", "caf", "mkv", "aac", "bin"};

std::vector<std::filesystem::path> inputs(const std::string& folder) {
  std::vector<std::filesystem::path> out;
  const std::filesystem::path dir = std::filesystem::path(DAVUD_SOURCE_DIR) / "libs/audio-io/fuzz" / folder;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().extension() == ".fuzz") out.push_back(entry.path());
  }
  return out;
}

TEST(FuzzRegressions, SeedsAndKeptInputsDecodeOrFailCleanly) {
  auto files = inputs("seeds");
  const auto kept = inputs("regressions");
  files.insert(files.end(), kept.begin(), kept.end());
  ASSERT_GE(files.size(), 10u);
  int decoded_seeds = 0;
  for (const auto& path : files) {
    const auto data = test_tools::read_file(path.string());
    if (data.empty()) continue;
    const std::span<const std::uint8_t> bytes(data.data() + 1, data.size() - 1);
    std::optional<std::string_view> hint;
    if (data[0] < HINTS.size()) hint = HINTS[data[0]];
    const auto r = decode(bytes, hint);
    if (!r) {
      EXPECT_FALSE(r.error().display().empty()) << path;
      continue;
    }
    EXPECT_EQ(r->first.frames, r->second.frames()) << path;
    EXPECT_EQ(r->first.channels, r->second.channels.size()) << path;
    EXPECT_EQ(r->first.sample_rate, r->second.sample_rate) << path;
    if (path.parent_path().filename() == "seeds" && r->first.frames > 0) ++decoded_seeds;
  }
  // Every seed but the bare ID3 tag is real audio.
  EXPECT_EQ(decoded_seeds, static_cast<int>(inputs("seeds").size()) - 1);
}

}  // namespace davud_audio_io::fuzz_regression_test
