// The Loudness window's figures as the real audio side gives them: a tone
// made by sox plays through the player into a device the test drives, and
// what the window reads is judged against ffmpeg's ebur128 filter on the
// same file.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "davud/playback/fake_backend.h"
#include "davud/studio/app.h"
#include "davud/ui/assistant/loudness_ui.h"
#include "davud/ui/sound_app.h"
#include "fake_window.h"

namespace loudness_reading_test {

namespace fs = std::filesystem;
using namespace davud_playback::devices;
using namespace std::chrono_literals;

struct Judged {
  double integrated = 0.0;
  double range = 0.0;
  double true_peak = 0.0;
};

// ffmpeg's summary of the file: integrated loudness, range and true peak.
std::optional<Judged> ffmpeg_ebur128(const fs::path& file) {
  const fs::path log = file.string() + ".ebur128.txt";
  const std::string command = "ffmpeg -hide_banner -nostats -i '" + file.string() +
                              "' -af ebur128=peak=true -f null - 2> '" + log.string() + "'";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  const auto summary = all.rfind("Summary:");
  if (summary == std::string::npos) return std::nullopt;
  const std::string tail = all.substr(summary);
  const auto number = [&](const std::string& pattern) -> std::optional<double> {
    std::smatch match;
    if (!std::regex_search(tail, match, std::regex(pattern))) return std::nullopt;
    return std::stod(match[1].str());
  };
  const auto i = number(R"(I:\s+(-?[0-9.]+) LUFS)");
  const auto lra = number(R"(LRA:\s+(-?[0-9.]+) LU)");
  const auto peak = number(R"(Peak:\s+(-?[0-9.]+) dBFS)");
  if (!i || !lra || !peak) return std::nullopt;
  return Judged{*i, *lra, *peak};
}

TEST(LoudnessReading, ToneAgainstFfmpeg) {
  ASSERT_EQ(std::system("command -v sox >/dev/null && command -v ffmpeg >/dev/null"), 0) << "sox and ffmpeg are needed";
  const fs::path dir = fs::path(DAVUD_TEST_TMP) / "loudness reading";
  fs::remove_all(dir);
  fs::create_directories(dir);
  struct Case {
    std::string name;
    std::string synth;
  };
  const std::vector<Case> cases = {
      {"steady", "synth 6 sine 997 vol -18dB"},
      {"loud", "synth 6 sine 440 vol -7dB"},
      {"noise", "synth 6 pinknoise vol -20dB"},
  };
  for (const Case& c : cases) {
    const fs::path tone = dir / (c.name + ".wav");
    // Repeatable (-R): the noise is the same every run, so that the two meters'
    // different true-peak filters are judged on one signal, not on a new draw each time.
    ASSERT_EQ(std::system(("sox -R -n -r 48000 -c 2 -b 24 '" + tone.string() + "' " + c.synth).c_str()), 0) << c.name;
    const auto judged = ffmpeg_ebur128(tone);
    ASSERT_TRUE(judged.has_value()) << c.name;

    auto host = std::make_shared<FakeHost>();
    auto device = std::make_shared<FakeDevice>();
    device->display_name = "Speakers";
    device->out_ranges = {{2, 48000, 48000, BufferRange{64, 1024}, SampleFormat::F32}};
    host->all.push_back(device);
    host->default_out = device;
    auto backend = std::make_unique<FakeBackend>();
    backend->systems.push_back(host);
    davud_engine::Engine engine;
    auto side = davud_studio::open_player_with(engine, nlohmann::ordered_json::object(), std::move(backend), 1h);
    davud_ui::SoundApp app(std::move(engine), std::move(side), davud_ui::services::Services{});
    davud_ui::testing::FakeWindow window;
    const auto imported = app.run("file.import_audio", {{"path", tone.string()}});
    ASSERT_TRUE(imported.has_value()) << imported.error();
    app.publish_now();
    ASSERT_TRUE(app.run("transport.play", nlohmann::ordered_json::object()).has_value());
    app.logic(window);
    ASSERT_FALSE(device->streams.empty());
    const auto stream = device->streams.back();
    // Exactly the tone, a block at a time: blocks past its end would mix
    // silence into the last windows, which ffmpeg, ending with the file, never sees.
    std::vector<float> block(480 * 2);
    for (std::size_t done = 0; done < 6 * 48000; done += 480) {
      ASSERT_TRUE(stream->pull(block.data(), block.size())) << c.name;
      if (done % 12000 == 0) app.logic(window);
    }
    const davud_ui::loudness_ui::Reading read = davud_ui::loudness_ui::reading(app.core);
    EXPECT_NEAR(read.integrated, judged->integrated, 0.1) << c.name;
    EXPECT_NEAR(read.true_peak, judged->true_peak, 0.2) << c.name;
    EXPECT_NEAR(read.range, judged->range, 0.5) << c.name;
    // The big figure is the reading to one decimal.
    EXPECT_EQ(davud_ui::loudness_ui::figure(read.integrated), [&] {
      char text[32];
      std::snprintf(text, sizeof text, "%.1f", static_cast<double>(read.integrated));
      return std::string(text);
    }());
  }
}

}  // namespace loudness_reading_test
