#pragma once
// Helpers of the audio-io tests: scratch files and the outside programs that
// judge what we write (ffprobe/ffmpeg, sox, libsndfile through python3).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace davud_audio_io::test_tools {

inline std::string tmp_path(const std::string& name) { return std::string(DAVUD_TEST_TMP) + "/" + name; }

inline void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct RunResult {
  int status = -1;
  std::string out;  // standard output, bytes as they came
};

// Runs a shell command and collects its standard output.
inline RunResult run(const std::string& command) {
  RunResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char chunk[65536];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) result.out.append(chunk, n);
  result.status = ::pclose(pipe);
  return result;
}

inline bool have_tool(const std::string& name) {
  return run("command -v " + name + " >/dev/null 2>&1 && echo yes").out.find("yes") != std::string::npos;
}

// The tests that use a tool fail loudly when it is missing.
#define DAVUD_REQUIRE_TOOL(name) ASSERT_TRUE(::davud_audio_io::test_tools::have_tool(name)) << (name) << " is not installed (scripts/setup installs it)"

inline bool have_python_soundfile() {
  return run("/usr/bin/python3 -c 'import soundfile' >/dev/null 2>&1 && echo yes").out.find("yes") != std::string::npos;
}

// Samples of a file decoded by ffmpeg as interleaved raw values of type T
// ("f32le" for float, "s32le" for int32_t).
template <class T>
std::vector<T> ffmpeg_samples(const std::string& path, const std::string& raw_format) {
  const RunResult r = run("ffmpeg -v error -nostdin -i '" + path + "' -f " + raw_format + " - 2>/dev/null");
  std::vector<T> out(r.out.size() / sizeof(T));
  std::memcpy(out.data(), r.out.data(), out.size() * sizeof(T));
  return out;
}

// One ffprobe entry (e.g. "stream=sample_rate") as text.
inline std::string ffprobe_entry(const std::string& path, const std::string& entry) {
  std::string out = run("ffprobe -v error -show_entries " + entry + " -of default=nw=1:nk=1 '" + path + "' 2>/dev/null").out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The stream entries of one ffprobe call, e.g. {"sample_rate": "48000"}.
inline std::map<std::string, std::string> ffprobe_stream(const std::string& path) {
  const std::string text = run("ffprobe -v error -select_streams a:0 -show_entries "
                               "stream=codec_name,sample_rate,channels,duration_ts,channel_layout "
                               "-of default=nw=1 '" + path + "' 2>/dev/null").out;
  std::map<std::string, std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at) == std::string::npos ? text.size() : text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    at = end + 1;
  }
  return out;
}

// Decodes several files with one ffmpeg run; each to raw interleaved samples
// of its format ("f32le" or "s32le").
inline std::vector<std::vector<std::uint8_t>> ffmpeg_decode_all(
    const std::vector<std::pair<std::string, std::string>>& files) {
  std::string command = "ffmpeg -v error -nostdin -y";
  for (const auto& file : files) command += " -i '" + file.first + "'";
  for (std::size_t i = 0; i < files.size(); ++i) {
    command += " -map " + std::to_string(i) + ":a:0 -f " + files[i].second + " '" + files[i].first + ".ff.raw'";
  }
  run(command + " 2>&1");
  std::vector<std::vector<std::uint8_t>> out;
  for (const auto& file : files) {
    out.push_back(read_file(file.first + ".ff.raw"));
    std::remove((file.first + ".ff.raw").c_str());
  }
  return out;
}

// Reads files with libsndfile (python3-soundfile) in one python run: for
// each, "rate channels frames" and the samples as interleaved raw values of
// its dtype ("float32" or "int32").
struct SndfileRead {
  std::string summary;
  std::vector<std::uint8_t> raw;
};
inline std::vector<SndfileRead> sndfile_read_all(const std::vector<std::pair<std::string, std::string>>& files) {
  const std::string script =
      "import soundfile as sf, sys\n"
      "args = sys.argv[1:]\n"
      "for path, dtype in zip(args[0::2], args[1::2]):\n"
      "    try:\n"
      "        with sf.SoundFile(path) as f:\n"
      "            open(path + '.sf.raw', 'wb').write(bytes(f.buffer_read(dtype=dtype)))\n"
      "            print(f.samplerate, f.channels, f.frames)\n"
      "    except Exception as e:\n"
      "        print('error', str(e).replace('\\n', ' '))\n";
  const std::string script_path = tmp_path("read_with_soundfile.py");
  write_file(script_path, std::vector<std::uint8_t>(script.begin(), script.end()));
  std::string command = "/usr/bin/python3 '" + script_path + "'";
  for (const auto& file : files) command += " '" + file.first + "' " + file.second;
  const std::string text = run(command + " 2>&1").out;
  std::vector<SndfileRead> out;
  std::size_t at = 0;
  for (const auto& file : files) {
    SndfileRead read;
    const std::size_t end = text.find('\n', at);
    read.summary = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    read.raw = read_file(file.first + ".sf.raw");
    std::remove((file.first + ".sf.raw").c_str());
    out.push_back(std::move(read));
  }
  return out;
}

inline SndfileRead sndfile_read(const std::string& path, const std::string& dtype) {
  return sndfile_read_all({{path, dtype}}).front();
}

// A deterministic test signal: a few sines and some noise, within +-0.9.
inline std::vector<std::vector<float>> test_signal(std::size_t channels, std::size_t frames, std::uint32_t seed = 1) {
  std::vector<std::vector<float>> out(channels, std::vector<float>(frames));
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::size_t c = 0; c < channels; ++c) {
    for (std::size_t t = 0; t < frames; ++t) {
      state = state * 1664525u + 1013904223u;
      const float noise = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
      const double phase = static_cast<double>(t) * (0.01 + 0.003 * static_cast<double>(c));
      out[c][t] = static_cast<float>(0.6 * std::sin(phase) + 0.2 * std::sin(phase * 7.1)) + 0.1f * noise;
    }
  }
  return out;
}

}  // namespace davud_audio_io::test_tools
