// Saving and opening a large session file, in MB/s of session text.
//
// Peers, measured in the same run on the very same text that Save writes and
// Open reads: Python_JsonLoads, /usr/bin/python3's json module parsing it;
// PlainWrite, writing its bytes to a new file and flushing them to disk (what
// any save of that text costs at least); PlainRead, reading the file into
// memory (what any open costs at least).
//
// Before timing, the saved bytes are checked against the session's reference
// text (Session::to_json) and against the length and SHA-256 digest of the
// text saves have always written, and the opened session against the one
// saved: a faster path that changed a result fails the run instead of timing
// it.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "davud/engine/engine.h"
#include "davud/engine/io/save.h"
#include "davud/engine/io/guarded.h"
#include "davud/engine/io/session_open.h"
#include "davud/json/writer.h"
#include "davud/model/session.h"
#include "davud_bench/python_json_peer.h"

namespace session_files_bench_detail {

namespace fs = std::filesystem;
using davud_model::session::Session;

constexpr int kTracks = 1000;
constexpr int kClipsPerTrack = 100;
// 1,000,000 notes make a text over the 256 MiB a session file may hold, so
// the round trip is measured with 4 notes per clip (400,000 notes, about
// 220 MB of text) and the full million with the refused save.
constexpr int kNotesPerClip = 4;
constexpr int kMillionNotesPerClip = 10;
// The saved text of the 1,000-track session, as every save so far wrote it.
constexpr std::size_t kSavedBytes = 220'290'752;
constexpr std::string_view kSavedSha256 = "a036aaf378b6a42493e5a4b3a47a491533a86da32edba2951dff3ad97cd3113c";

// `tracks` MIDI tracks of 100 clips, each clip holding `notes_per_clip` notes.
Session make_session(int notes_per_clip, int tracks = kTracks) {
  Session s = Session::create("Benchmark", 48000);
  for (int t = 0; t < tracks; ++t) {
    const auto track_id = s.add_track(davud_model::track::TrackKind::Midi, davud_model::mixer::ChannelFormat::stereo());
    auto& clips = s.tracks.mut(*s.track_index(track_id)).clipsets[0].clips;
    for (int c = 0; c < kClipsPerTrack; ++c) {
      davud_midi::sequence::Sequence sequence;
      for (int n = 0; n < notes_per_clip; ++n) {
        sequence.notes.push_back(davud_midi::sequence::Note{static_cast<std::uint8_t>(40 + n), 100, 64, 0,
                                                            n * 480, 240});
      }
      davud_model::clip::Clip clip;
      clip.id = s.new_clip_id();
      clip.name = "Part " + std::to_string(c);
      clip.start = static_cast<std::int64_t>(c) * 96000;
      clip.length = 96000;
      clip.content = davud_model::clip::MidiContent{sequence};
      clips.push_back(std::move(clip));
    }
  }
  return s;
}

const Session& big_session() {
  static const Session session = make_session(kNotesPerClip);
  return session;
}

fs::path bench_dir() {
  const fs::path dir = fs::temp_directory_path() / "davud_session_files_bench";
  fs::create_directories(dir);
  return dir;
}

fs::path saved_file() {
  static const fs::path file = [] {
    const fs::path path = bench_dir() / "Big.kelx";
    if (auto written = davud_engine::io::write_session(big_session(), path); !written) {
      std::fprintf(stderr, "%s\n", written.error().display().c_str());
    }
    return path;
  }();
  return file;
}

std::int64_t file_bytes() {
  std::error_code error;
  const auto size = fs::file_size(saved_file(), error);
  return error ? 0 : static_cast<std::int64_t>(size);
}

// Empty when the saved file holds the reference text and opens as the session saved (with the
// repairs every open makes); else what differs.
std::string check_results() {
  const fs::path file = saved_file();
  auto bytes = davud_engine::io::read_file(file);
  if (!bytes) return bytes.error().display();
  auto saved = davud_engine::io::write_session(big_session(), bench_dir() / "Check.kelx");
  if (!saved) return saved.error().display();
  saved->session.name = "Big";  // the name follows the file's stem
  auto reference = saved->session.to_json();
  if (!reference || *bytes != *reference) return "the saved bytes differ from the reference text";
  // And the text is the one every earlier save of this session wrote, by the
  // system's sha256sum.
  if (bytes->size() != kSavedBytes) return "the saved text is " + std::to_string(bytes->size()) + " bytes";
  if (FILE* digest = ::popen(("/usr/bin/sha256sum '" + file.string() + "'").c_str(), "r")) {
    char hex[65] = {};
    const std::size_t got = std::fread(hex, 1, 64, digest);
    ::pclose(digest);
    if (got != 64 || std::string_view(hex, 64) != kSavedSha256) return "the saved text has another SHA-256 digest";
  } else {
    return "sha256sum could not be run";
  }
  davud_engine::Engine engine;
  auto opened = davud_engine::io::session::open_session(engine, file);
  if (!opened) return opened.error().display();
  davud_model::session::Session expected = saved->session;
  expected.project_folder = engine.session().project_folder;
  expected.sanitize();  // what every open repairs (MIDI tracks open as instrument tracks)
  if (!(engine.session() == expected)) return "the opened session differs from the one saved";
  return {};
}

bool results_hold(benchmark::State& state) {
  static const std::string problem = check_results();
  if (!problem.empty()) state.SkipWithError(problem.c_str());
  return problem.empty();
}

void Save(benchmark::State& state) {
  const fs::path file = bench_dir() / "Save.kelx";
  if (!results_hold(state)) return;
  for (auto _ : state) {
    auto written = davud_engine::io::write_session(big_session(), file);
    if (!written) state.SkipWithError(written.error().display().c_str());
    fs::remove_all(bench_dir() / "Backups");
  }
  state.SetBytesProcessed(state.iterations() * file_bytes());
}
BENCHMARK(Save)->Unit(benchmark::kMillisecond)->Iterations(3);

void Open(benchmark::State& state) {
  const fs::path file = saved_file();
  if (!results_hold(state)) return;
  for (auto _ : state) {
    davud_engine::Engine engine;
    auto opened = davud_engine::io::session::open_session(engine, file);
    if (!opened) state.SkipWithError(opened.error().display().c_str());
    benchmark::DoNotOptimize(engine.session().tracks.size());
  }
  state.SetBytesProcessed(state.iterations() * file_bytes());
}
BENCHMARK(Open)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reading of the text alone, from memory: what Open spends beyond
// reading the file and placing the session in the engine.
void FromJson(benchmark::State& state) {
  const auto text = davud_engine::io::read_file(saved_file());
  if (!text) {
    state.SkipWithError(text.error().display().c_str());
    return;
  }
  if (!results_hold(state)) return;
  for (auto _ : state) {
    auto session = Session::from_json(*text);
    if (!session) state.SkipWithError(session.error().message().c_str());
    benchmark::DoNotOptimize(session);
  }
  state.SetBytesProcessed(state.iterations() * file_bytes());
}
BENCHMARK(FromJson)->Unit(benchmark::kMillisecond)->Iterations(3);

void PlainWrite(benchmark::State& state) {
  const auto text = davud_engine::io::read_file(saved_file());
  if (!text) {
    state.SkipWithError(text.error().display().c_str());
    return;
  }
  const fs::path file = bench_dir() / "Plain.kelx";
  for (auto _ : state) {
    fs::remove(file);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    std::size_t done = 0;
    while (fd >= 0 && done < text->size()) {
      const ssize_t put = ::write(fd, text->data() + done, text->size() - done);
      if (put <= 0) break;
      done += static_cast<std::size_t>(put);
    }
    const bool flushed = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (done != text->size() || !flushed) state.SkipWithError("the plain write failed");
  }
  fs::remove(file);
  state.SetBytesProcessed(state.iterations() * file_bytes());
}
BENCHMARK(PlainWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

void PlainRead(benchmark::State& state) {
  // One buffer, filled before timing: the copy itself, not the memory's first use.
  std::string text(static_cast<std::size_t>(file_bytes()), '\0');
  for (auto _ : state) {
    const int fd = ::open(saved_file().c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t done = 0;
    while (fd >= 0 && done < text.size()) {
      const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    if (fd >= 0) ::close(fd);
    if (done != text.size()) state.SkipWithError("the plain read failed");
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * file_bytes());
}
BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond)->Iterations(3);

// The growth of a save with the text's size: 100, 300 and 1,000 tracks
// (about 22, 66 and 220 MB, the MB counter of each row), each beside the
// plain write of its own text and the making of that text alone (counted,
// never held), in the same run.
const Session& sized_session(int tracks) {
  static std::map<int, Session> made;
  auto it = made.find(tracks);
  if (it == made.end()) it = made.emplace(tracks, make_session(kNotesPerClip, tracks)).first;
  return it->second;
}

std::string sized_text(int tracks) {
  Session named = sized_session(tracks);
  named.name = "Sized";  // the name follows the file's stem
  named.project_folder = bench_dir();
  return named.to_json().value_or(std::string());
}

void Save_Sized(benchmark::State& state) {
  const int tracks = static_cast<int>(state.range(0));
  const Session& session = sized_session(tracks);
  const fs::path file = bench_dir() / "Sized.kelx";
  fs::remove(file);
  std::int64_t bytes = 0;
  for (auto _ : state) {
    auto written = davud_engine::io::write_session(session, file);
    if (!written) state.SkipWithError(written.error().display().c_str());
    state.PauseTiming();
    fs::remove_all(bench_dir() / "Backups");
    bytes = static_cast<std::int64_t>(fs::file_size(file));
    fs::remove(file);  // every save writes a new file, as the plain write does
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(Save_Sized)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The save of a changed session over its file: the old file (as long as the
// new text, its last byte different, so that the comparison reads all of
// it) is backed up, then replaced.
void SaveChanged_Sized(benchmark::State& state) {
  const int tracks = static_cast<int>(state.range(0));
  const Session& session = sized_session(tracks);
  std::string old_text = sized_text(tracks);
  old_text.back() = old_text.back() == '}' ? ']' : '}';
  const fs::path file = bench_dir() / "Sized.kelx";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(bench_dir() / "Backups");
    fs::remove(file);
    std::ofstream(file, std::ios::binary) << old_text;
    state.ResumeTiming();
    auto written = davud_engine::io::write_session(session, file);
    if (!written) state.SkipWithError(written.error().display().c_str());
  }
  if (!fs::exists(bench_dir() / "Backups" / "Sized backup 1.kelx")) state.SkipWithError("the changed file was not backed up");
  fs::remove_all(bench_dir() / "Backups");
  fs::remove(file);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(old_text.size()));
  state.counters["MB"] = static_cast<double>(old_text.size()) / 1e6;
}
BENCHMARK(SaveChanged_Sized)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

void Text_Sized(benchmark::State& state) {
  const Session& session = sized_session(static_cast<int>(state.range(0)));
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    davud_json::CountSink sink;
    {
      davud_json::TextWriter writer(sink, davud_json::Layout::Pretty);
      session.write_json(writer);
      writer.flush();
    }
    bytes = sink.count();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(Text_Sized)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

void PlainWrite_Sized(benchmark::State& state) {
  const std::string text = sized_text(static_cast<int>(state.range(0)));
  const fs::path file = bench_dir() / "PlainSized.kelx";
  for (auto _ : state) {
    fs::remove(file);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    std::size_t done = 0;
    while (fd >= 0 && done < text.size()) {
      const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
      if (put <= 0) break;
      done += static_cast<std::size_t>(put);
    }
    const bool flushed = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (done != text.size() || !flushed) state.SkipWithError("the plain write failed");
  }
  fs::remove(file);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(PlainWrite_Sized)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// One million notes: the save is refused by the size limit (the text is
// written to the temporary only up to the limit, and the temporary removed);
// this is what the refusal costs.
void SaveRefused_MillionNotes(benchmark::State& state) {
  static const Session million = make_session(kMillionNotesPerClip);
  const fs::path file = bench_dir() / "Million.kelx";
  for (auto _ : state) {
    auto written = davud_engine::io::write_session(million, file);
    if (written) state.SkipWithError("a million notes were expected to pass the size limit");
  }
}
BENCHMARK(SaveRefused_MillionNotes)->Unit(benchmark::kMillisecond)->Iterations(2);

// Three runs: each parse of the 220 MB text takes seconds.
void Python_JsonLoads(benchmark::State& state) {
  davud_bench::python_json_peer(state, saved_file(), "json.loads(text)", file_bytes(), 3);
}
BENCHMARK(Python_JsonLoads)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace session_files_bench_detail
