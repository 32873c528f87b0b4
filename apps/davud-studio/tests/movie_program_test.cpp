// Movies imported into the running program through its control server: the
// picture becomes a clip on a Video track described as ffprobe describes the
// file, the sound comes in beside it, and what is no movie is refused.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "program_fixture.h"

namespace program_test {
namespace movie_program_test_detail {

std::string output_of(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[4096];
    while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) text.append(chunk, n);
    pclose(pipe);
  }
  return text;
}

// ffprobe's view of the first video stream.
json probe_video(const fs::path& file) {
  const std::string text = output_of("/usr/bin/ffprobe -v error -select_streams v:0 -count_packets -show_streams -of json '" +
                                     file.string() + "'");
  const json probed = json::parse(text, nullptr, false);
  if (!probed.is_object() || probed["streams"].empty()) return json::object();
  return probed["streams"][0];
}

TEST_F(ProgramTest, MoviesComeInAsVideoClipsDescribedAsFfprobeSeesThem) {
  ASSERT_EQ(std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null"), 0) << "ffmpeg is needed";
  struct Movie {
    const char* file;
    const char* encode;
    const char* codec;
    bool sound;
  };
  const Movie movies[] = {
      {"camera.mp4", "-c:v libx264 -bf 2 -pix_fmt yuv420p", "h264", true},
      {"master.mov", "-c:v prores_ks -profile:v 2", "prores", false},
  };
  // The control server reads only under the user's home and /tmp.
  const fs::path home = dir_ / "home";
  for (const Movie& m : movies) {
    const std::string sound = m.sound ? " -f lavfi -i sine=frequency=440:duration=1 -c:a aac -shortest" : "";
    const std::string make = "/usr/bin/ffmpeg -v error -y -f lavfi -i testsrc=size=160x96:rate=25:duration=1" + sound +
                             " " + m.encode + " '" + (home / m.file).string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
  }
  std::ofstream(home / "notes.mp4") << "a text file named like a movie";

  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  auto import = [&](int id, const std::string& file) {
    return json{{"id", id},
                {"method", "engine.execute"},
                {"params", {{"command", "file.import_video"}, {"params", {{"path", (home / file).string()}}}}}};
  };
  const ProgramRun run = run_windowed({"--no-audio"}, env,
                                      {import(1, "camera.mp4"), import(2, "master.mov"), import(3, "notes.mp4"),
                                       {{"id", 4}, {"method", "engine.execute"},
                                        {"params", {{"command", "session.inspect"}, {"params", {{"detail", "full"}}}}}}});
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.replies.size(), 5u) << run.err;

  for (int i = 0; i < 2; ++i) {
    const json& reply = run.replies[i];
    ASSERT_TRUE(reply["ok"].get<bool>()) << reply.dump();
    const json& info = reply["result"]["video"]["info"];
    const json probed = probe_video(home / movies[i].file);
    ASSERT_FALSE(probed.empty()) << movies[i].file;
    EXPECT_EQ(info["codec"], movies[i].codec) << info.dump();
    EXPECT_EQ(info["width"], probed["width"]) << info.dump();
    EXPECT_EQ(info["height"], probed["height"]) << info.dump();
    EXPECT_EQ(info["frame_count"].get<std::uint64_t>(), std::stoull(probed["nb_read_packets"].get<std::string>()))
        << info.dump();
    EXPECT_NEAR(info["frame_rate"].get<double>(), 25.0, 1e-9) << info.dump();
    EXPECT_TRUE(info["decodable"].get<bool>()) << info.dump();
    EXPECT_EQ(info["has_audio"].get<bool>(), movies[i].sound) << info.dump();
    // One second at the project's rate.
    EXPECT_EQ(reply["result"]["video"]["length"], 48'000) << reply.dump();
    EXPECT_EQ(reply["result"]["audio"].is_null(), !movies[i].sound) << reply.dump();
  }

  const json& refused = run.replies[2];
  EXPECT_FALSE(refused["ok"].get<bool>()) << refused.dump();
  EXPECT_NE(refused.dump().find("not a readable movie"), std::string::npos) << refused.dump();

  // Both pictures sit on the Video track, the sound of the first on a track of its own.
  const std::string session = run.replies[3].dump();
  EXPECT_NE(session.find("\"camera\""), std::string::npos) << session.substr(0, 2000);
  EXPECT_NE(session.find("\"master\""), std::string::npos) << session.substr(0, 2000);
}

}  // namespace movie_program_test_detail
}  // namespace program_test
