// Writing and reading a large document of records (about 50 MB of pretty
// text), in bytes per second, next to nlohmann::json (the peer) dumping and
// parsing the same text. The same record is read and written both through a
// hand-written codec and through its mapping.

#include <benchmark/benchmark.h>

#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "davud/json/codec.h"
#include "davud/json/mapping.h"
#include "davud/json/record.h"
#include "davud/json/value_codec.h"

namespace json_bench_detail {

// The initialisers double as the values for fields a document leaves out: the read starts from a
// fresh Clip and writes only the fields it is handed, so a record without "stretch" comes back as
// 1.0 and one without "color" as an empty optional.
struct Clip {
  std::uint64_t id = 0;
  std::string name;
  std::int64_t start = 0;
  std::int64_t length = 1;
  float gain_db = 0.0F;
  double stretch = 1.0;
  std::optional<std::array<std::uint8_t, 3>> color;
  std::vector<float> envelope;
  bool muted = false;
};

}  // namespace json_bench_detail
using namespace json_bench_detail;

// The specialisation sits at global scope because davud_json must enclose it, and it has to come
// before anything that instantiates the codec for Clip, such as to_text in text().
template <>
struct davud_json::Codec<Clip> {
  // Positions here are the indices the switch in read() works on, so a new or moved entry means
  // renumbering the cases. The entries marked false are the same five that Mapping<MappedClip>
  // calls optional.
  static constexpr std::array<Field, 9> fields{{{"id"}, {"name"}, {"start"}, {"length"}, {"gain_db", false},
                                                {"stretch", false}, {"color", false}, {"envelope", false},
                                                {"muted", false}}};
  // Keys go out in the order of the mapping below. ours_write_mapped_text counts its bytes by this
  // codec's text, so the two have to keep writing the same record.
  static void write(Writer& w, const Clip& clip) {
    w.begin_object();
    write_field(w, "id", clip.id);
    write_field(w, "name", clip.name);
    write_field(w, "start", clip.start);
    write_field(w, "length", clip.length);
    write_field(w, "gain_db", clip.gain_db);
    write_field(w, "stretch", clip.stretch);
    write_field(w, "color", clip.color);
    write_field(w, "envelope", clip.envelope);
    write_field(w, "muted", clip.muted);
    w.end_object();
  }
  static Result<Clip> read(Reader& reader) {
    Clip clip;
    // For the key "gain_db" the index is 4, the fifth entry of fields, and case 4 fills
    // clip.gain_db. The default branch stands for index 8, "muted".
    auto read = read_record(reader, "struct Clip", fields, [&](std::size_t index, Reader& r) -> Result<void> {
      switch (index) {
        case 0: return read_into(r, clip.id);
        case 1: return read_into(r, clip.name);
        case 2: return read_into(r, clip.start);
        case 3: return read_into(r, clip.length);
        case 4: return read_into(r, clip.gain_db);
        case 5: return read_into(r, clip.stretch);
        case 6: return read_into(r, clip.color);
        case 7: return read_into(r, clip.envelope);
        default: return read_into(r, clip.muted);
      }
    }, 4);
    // On failure the half-filled clip is dropped and only the error is passed on.
    if (!read) return std::unexpected(std::move(read.error()));
    return clip;
  }
};

namespace json_bench_detail {

// The same record, read and written through its mapping.
struct MappedClip : Clip {};

}  // namespace json_bench_detail

template <>
struct davud_json::Mapping<MappedClip> {
  static constexpr std::string_view expecting = "struct Clip";
  // Both parameters are deduced, so one list of fields serves reading into a clip and writing from
  // a const one.
  static void map(auto& io, auto& clip) {
    io.required("id", clip.id);
    io.required("name", clip.name);
    io.required("start", clip.start);
    io.required("length", clip.length);
    io.optional("gain_db", clip.gain_db);
    io.optional("stretch", clip.stretch);
    io.optional("color", clip.color);
    io.optional("envelope", clip.envelope);
    io.optional("muted", clip.muted);
  }
};

// MappedClip is a type of its own so that it can have this second codec beside the one for Clip,
// with identical data behind both.
template <>
struct davud_json::Codec<MappedClip> {
  static void write(Writer& w, const MappedClip& clip) { write_mapped(w, clip); }
  static Result<MappedClip> read(Reader& reader) { return read_mapped<MappedClip>(reader); }
};

namespace json_bench_detail {

using Clips = std::vector<Clip>;

// Built once, on the first call, from a fixed seed, so repeated runs of one build measure the same
// 150,000 records.
const Clips& clips() {
  static const Clips all = [] {
    Clips out;
    std::mt19937_64 random(42);
    std::uniform_real_distribution<float> gain(-60.0F, 12.0F);
    while (out.size() < 150000) {
      Clip clip;
      clip.id = out.size() + 1;
      // The quotes must be escaped in JSON and the last letter is two bytes of UTF-8, so strings
      // are not plain ASCII copies.
      clip.name = "Take " + std::to_string(random() % 1000) + " \"vocal\" caf\xC3\xA9";
      clip.start = static_cast<std::int64_t>(random() % 100'000'000'000ULL);
      clip.length = static_cast<std::int64_t>(random() % 10'000'000 + 1);
      clip.gain_db = gain(random);
      // The range is 1.0 to about 1.126 (999 / 7919 added). Any nonzero remainder gives a fraction
      // with no finite decimal form, so these numbers are long to write and parse.
      clip.stretch = 1.0 + static_cast<double>(random() % 1000) / 7919.0;
      if (random() % 2 == 0) clip.color = std::array<std::uint8_t, 3>{12, 200, 255};
      // The count, 0 to 7, is drawn once in the initialiser; drawing it in the condition would
      // change the limit at every step.
      for (std::uint64_t i = 0, n = random() % 8; i < n; ++i) clip.envelope.push_back(gain(random));
      clip.muted = random() % 3 == 0;
      out.push_back(std::move(clip));
    }
    return out;
  }();
  return all;
}

// This one text is the input of every reading case and the byte count behind every rate, which
// keeps the rates comparable.
const std::string& text() {
  static const std::string all = davud_json::to_text(clips());
  return all;
}

// The ordered variant keeps the keys as they stood in the text, so the peer dumps the fields in
// our order.
const nlohmann::ordered_json& value() {
  static const nlohmann::ordered_json all = nlohmann::ordered_json::parse(text());
  return all;
}

void ours_write_text(benchmark::State& state) {
  for (auto _ : state) {
    std::string out = davud_json::to_text(clips());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

void ours_count_text(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(davud_json::text_len(clips()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

void peer_nlohmann_dump(benchmark::State& state) {
  // Fetched before the loop, so that parsing the document is not timed as dumping.
  const auto& doc = value();
  for (auto _ : state) {
    std::string out = doc.dump(2);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

void ours_read_records(benchmark::State& state) {
  const std::string& doc = text();
  for (auto _ : state) {
    auto read = davud_json::from_text<Clips>(doc);
    if (!read) state.SkipWithError(read.error().text().c_str());
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

// Each element is made from a Clip by aggregate initialisation of its base, which works only while
// MappedClip declares no constructors.
const std::vector<MappedClip>& mapped_clips() {
  static const std::vector<MappedClip> all(clips().begin(), clips().end());
  return all;
}

void ours_write_mapped_text(benchmark::State& state) {
  for (auto _ : state) {
    std::string out = davud_json::to_text(mapped_clips());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

void ours_read_mapped_records(benchmark::State& state) {
  const std::string& doc = text();
  for (auto _ : state) {
    // The result lives for one iteration, so freeing all the records is part of the measured time.
    auto read = davud_json::from_text<std::vector<MappedClip>>(doc);
    if (!read) state.SkipWithError(read.error().text().c_str());
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

// Builds the same nlohmann value as peer_nlohmann_parse from the same text, so the two differ in
// the parser and not in what is built.
void ours_read_value(benchmark::State& state) {
  const std::string& doc = text();
  for (auto _ : state) {
    auto read = davud_json::from_text<nlohmann::ordered_json>(doc);
    if (!read) state.SkipWithError(read.error().text().c_str());
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

void peer_nlohmann_parse(benchmark::State& state) {
  const std::string& doc = text();
  for (auto _ : state) {
    // With its default arguments parse throws on malformed text, so there is no result to check
    // here.
    auto parsed = nlohmann::ordered_json::parse(doc);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

BENCHMARK(ours_write_text)->Unit(benchmark::kMillisecond);
BENCHMARK(ours_write_mapped_text)->Unit(benchmark::kMillisecond);
BENCHMARK(ours_count_text)->Unit(benchmark::kMillisecond);
BENCHMARK(peer_nlohmann_dump)->Unit(benchmark::kMillisecond);
BENCHMARK(ours_read_records)->Unit(benchmark::kMillisecond);
BENCHMARK(ours_read_mapped_records)->Unit(benchmark::kMillisecond);
BENCHMARK(ours_read_value)->Unit(benchmark::kMillisecond);
BENCHMARK(peer_nlohmann_parse)->Unit(benchmark::kMillisecond);

}  // namespace json_bench_detail
