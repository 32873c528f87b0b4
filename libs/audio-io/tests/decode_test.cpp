// The decode entry and loop over a scripted decoding library: the checks that
// run before the library sees a file, container agreement, track choice,
// limits, corrupt packets and demux failures.

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "davud/audio-io/decode.h"

namespace davud_audio_io::decode_test {

using decoder::CodecFamily;
using decoder::ContainerKind;
using decoder::LibError;
using decoder::LibErrorKind;
using decoder::TrackInfo;
using Bytes = std::vector<std::uint8_t>;

// Fills message and display with different text, so an expected string shows which of the two the
// decoder used: a bare "the last one" came from message, "display: broken cluster" came from
// display.
LibError lib_error(LibErrorKind kind, std::string text) {
  LibError e;
  e.kind = kind;
  e.message = text;
  e.display = "display: " + text;
  return e;
}

// The kind alone does not mark the end: ScorerErrors uses the same Io kind without the flag and
// expects a failure, so end_of_data has to be set as well.
LibError end_of_data() {
  LibError e = lib_error(LibErrorKind::Io, "unexpected end of file");
  e.end_of_data = true;
  return e;
}

// One block a packet decodes to: planes and interleaved samples.
struct Block {
  // Samples are interleaved across the planes, so their number should be a multiple of planes:
  // four samples in two planes are two frames. Planes must not be zero when there are samples,
  // because the frame count divides by it.
  std::size_t planes = 1;
  std::vector<float> samples;
  std::uint64_t claimed_frames = 0;  // frames reported when there are no samples
};

// An error in decoded comes out of the decoder's send, after the reader has handed over the
// packet. A LibError placed directly in Script::reads comes out of the reader instead, and the
// decode loop treats the two differently.
struct ScriptedPacket {
  std::uint32_t track = 1;
  std::expected<std::vector<Block>, LibError> decoded;
};

// What the reader gives on each read: a packet or an error; the end follows the last.
using ReadStep = std::variant<ScriptedPacket, LibError>;

struct Script {
  std::string short_name = "fake";
  ContainerKind kind = ContainerKind::Unchecked;
  std::vector<TrackInfo> tracks;
  // Returned from the second call to tracks() on the same reader onwards. An empty list means no
  // change, so a script cannot make the second look return no tracks.
  std::vector<TrackInfo> tracks_on_second_look;  // used when set
  std::vector<ReadStep> reads;
};

// The counts add up over every run on the same library, so a test that runs twice and checks them
// has to reset them or use a fresh library.
struct Calls {
  int probes = 0;
  std::uint64_t probe_position = 0;
  int decoders = 0;
  // Errors the reader returns are counted too; the end of the stream is not. Ten packets read to
  // the end therefore give 10, not 11.
  int packets_read = 0;
  std::vector<std::pair<decoder::Scorer, std::uint64_t>> scores;
};

class FakeDecoder final : public decoder::Decoder {
 public:
  std::expected<void, LibError> send(const decoder::Packet& packet) override {
    // native points at the ScriptedPacket inside the library's script, put there by next_packet.
    // The script's reads must not be changed while a decode is running, or this pointer dangles.
    const auto& scripted = *static_cast<const ScriptedPacket*>(packet.native);
    // A failing packet queues nothing, so a corrupt packet cannot add samples to the output.
    if (!scripted.decoded) return std::unexpected(scripted.decoded.error());
    for (const Block& b : *scripted.decoded) ready_.push_back(b);
    return {};
  }
  std::expected<std::optional<decoder::DecodedBlock>, LibError> receive() override {
    if (ready_.empty()) return std::nullopt;
    // The block is kept in current_ after it leaves the queue, because copy_interleaved is a
    // separate call that reads it. The next receive overwrites it, so a block must be copied out
    // before then.
    current_ = ready_.front();
    ready_.pop_front();
    const std::uint64_t frames =
        current_.samples.empty() ? current_.claimed_frames : current_.samples.size() / current_.planes;
    return decoder::DecodedBlock{current_.planes, frames};
  }
  void copy_interleaved(std::span<float> out) override {
    // Bounded by the shorter of the two sides. A block that only claims its frames has no samples,
    // so the output span is then left as it was.
    std::copy_n(current_.samples.begin(), std::min(out.size(), current_.samples.size()), out.begin());
  }
  // Nothing is held back between packets, so the end of the stream produces no further blocks.
  std::expected<void, LibError> send_end() override { return {}; }

 private:
  std::deque<Block> ready_;
  Block current_;
};

class FakeReader final : public decoder::Reader {
 public:
  // Both are references into the FakeLibrary that made the reader, so that library has to outlive
  // it.
  FakeReader(const Script& script, Calls& calls) : script_(script), calls_(calls) {}
  std::string_view short_name() const override { return script_.short_name; }
  ContainerKind kind() const override { return script_.kind; }
  std::span<const TrackInfo> tracks() const override {
    // The counter is mutable because tracks() is const. It belongs to the reader, and each probe
    // makes a new reader, so every run starts again at the first look.
    ++looks_;
    if (looks_ > 1 && !script_.tracks_on_second_look.empty()) return script_.tracks_on_second_look;
    return script_.tracks;
  }
  std::expected<std::optional<decoder::Packet>, LibError> next_packet() override {
    if (next_ >= script_.reads.size()) return std::nullopt;
    ++calls_.packets_read;
    const ReadStep& step = script_.reads[next_++];
    if (const auto* e = std::get_if<LibError>(&step)) return std::unexpected(*e);
    // Has to be a reference to the stored step: the packet returned below carries its address, and
    // a local copy would be gone by the time the decoder reads it.
    const auto& p = std::get<ScriptedPacket>(step);
    return decoder::Packet{p.track, &p};
  }
  std::expected<std::unique_ptr<decoder::Decoder>, LibError> make_decoder(const TrackInfo&) override {
    // Lets a test prove that a file was refused before any decoder was made.
    ++calls_.decoders;
    return std::make_unique<FakeDecoder>();
  }

 private:
  const Script& script_;
  Calls& calls_;
  mutable int looks_ = 0;
  std::size_t next_ = 0;
};

class FakeLibrary final : public decoder::Library {
 public:
  Script script;
  Calls calls;
  // Scores by candidate position; anything else scores 0.
  std::function<std::expected<std::uint32_t, LibError>(decoder::Scorer, std::uint64_t)> scorer =
      [](decoder::Scorer, std::uint64_t) { return std::uint32_t{0}; };

  std::expected<std::unique_ptr<decoder::Reader>, LibError> probe(std::span<const std::uint8_t>,
                                                                  std::uint64_t position) override {
    ++calls.probes;
    calls.probe_position = position;
    // The bytes are ignored; the reader replays the script from its first step. That is why one
    // test can call run several times on the same script and get the whole stream each time.
    return std::make_unique<FakeReader>(script, calls);
  }
  std::expected<std::uint32_t, LibError> score(decoder::Scorer which, std::span<const std::uint8_t>,
                                               std::uint64_t position) override {
    // Recorded before the scorer runs, so calls that end in an error are in the list as well.
    calls.scores.emplace_back(which, position);
    return scorer(which, position);
  }
};

// The id of 1 matches the track number good() and corrupt() put on their packets. Changing one
// without the other would make the decode loop skip those packets as belonging to another track.
TrackInfo audio_track(std::uint64_t channels = 1, std::uint32_t rate = 48'000) {
  TrackInfo t;
  t.id = 1;
  t.is_audio = true;
  t.codec = CodecFamily::Other;
  t.sample_rate = rate;
  t.channels = {decoder::ChannelDescription::Kind::Discrete, channels};
  t.bits_per_sample = 16;
  return t;
}

ScriptedPacket good(std::vector<float> samples, std::size_t planes = 1) {
  return {1, std::vector<Block>{{planes, std::move(samples)}}};
}

// Uses the Decode kind, the one the loop skips over. Unsupported is fatal at the same place, and
// an I/O end of data there ends the stream.
ScriptedPacket corrupt(const std::string& why = "bad frame") {
  return {1, std::unexpected(lib_error(LibErrorKind::Decode, why))};
}

// Bytes the signature scan finds nothing in.
Bytes plain_bytes(std::size_t n = 64) { return Bytes(n, 0x11); }

class DecodeLoop : public ::testing::Test {
 protected:
  FakeLibrary lib;
  // One mono track and no reads, so a test that adds no packets still decodes successfully, to
  // zero frames.
  void SetUp() override { lib.script.tracks = {audio_track()}; }
  std::expected<Decoded, AudioError> run(const Bytes& bytes = plain_bytes(), FileFormat hint = FileFormat::Mp3) {
    return decoder::run(bytes, hint, lib);
  }
};

// The total is compared after each packet, and reaching the limit exactly still fits. With a limit
// of 5 and two mono frames a packet, the totals are 2, 4 and 6, so the third packet is the last
// one read. A limit of 19 is passed only by the tenth, at 20.
TEST_F(DecodeLoop, StopsOnceTheOutputPassesTheCallersLimit) {
  // Ten packets of two frames each, in mono or stereo at 48 kHz: 20 frames in all.
  struct Case {
    const char* name;
    std::uint16_t channels;
    // The second value is the rate at which samples are counted, 0 meaning the file's own. At 96
    // kHz each two-frame packet counts as 4, so a limit of 10 is passed at the third packet (12).
    // At 24 kHz the 20 frames count as 10, which just fits.
    OutputLimit limit;
    int packets_read;
    bool fits;
  };
  const Case cases[] = {
      {"no limit set", 1, {}, 10, true},
      {"exactly the whole output", 1, {20, 0}, 10, true},
      {"one sample short", 1, {19, 0}, 10, false},
      {"a quarter", 1, {5, 0}, 3, false},
      {"stereo counts both channels", 2, {10, 0}, 3, false},
      {"counted at twice the file's rate", 1, {10, 96'000}, 3, false},
      {"counted at half the file's rate", 1, {10, 24'000}, 10, true},
      {"at half the rate, one sample short", 1, {9, 24'000}, 10, false},
  };
  for (const Case& c : cases) {
    FakeLibrary fresh;
    fresh.script.tracks = {audio_track(c.channels)};
    for (int i = 0; i < 10; ++i) {
      // The sample count grows with the channels so that a packet is two frames in either layout.
      // In stereo it counts as 4 samples, giving 4, 8 and 12 against the limit of 10.
      fresh.script.reads.push_back(good(std::vector<float>(2u * c.channels, 0.25f), c.channels));
    }
    const auto r = decoder::run(plain_bytes(), FileFormat::Mp3, fresh, c.limit);
    EXPECT_EQ(fresh.calls.packets_read, c.packets_read) << c.name;
    if (c.fits) {
      // The streamed text is evaluated only when the assertion fails, so error() is not called on
      // a result that holds a value.
      ASSERT_TRUE(r) << c.name << ": " << r.error().display();
      EXPECT_EQ(r->first.frames, 20u) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().kind, AudioErrorKind::OverLimit) << c.name;
      EXPECT_EQ(r.error().display(),
                "audio too long: decoded audio passes the limit of " + std::to_string(c.limit.samples) + " samples")
          << c.name;
    }
  }
}

TEST_F(DecodeLoop, DecodesPacketsOfItsTrackOnly) {
  // The middle packet belongs to track 2. Its 9.0 must not show up between the samples of track 1,
  // nor add to the frame count.
  lib.script.reads = {good({0.5f, -0.5f}), ScriptedPacket{2, std::vector<Block>{{1, {9.0f}}}}, good({0.25f})};
  const auto r = run();
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->second.channels, (std::vector<std::vector<float>>{{0.5f, -0.5f, 0.25f}}));
  EXPECT_EQ(r->first.frames, 3u);
  EXPECT_EQ(r->first.sample_rate, 48'000u);
  EXPECT_EQ(r->second.sample_rate, 48'000u);
  EXPECT_EQ(r->first.format, FileFormat::Mp3);
  EXPECT_FALSE(r->first.bwf.has_value());
}

// Exactly 1000 corrupt packets before any audio are allowed; the 1001st fails the decode.
TEST_F(DecodeLoop, ToleratesAThousandCorruptPacketsBeforeAudio) {
  for (int i = 0; i < 1000; ++i) lib.script.reads.push_back(corrupt());
  lib.script.reads.push_back(good({0.1f}));
  const auto r = run();
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->first.frames, 1u);

  lib.script.reads.insert(lib.script.reads.begin(), corrupt("frame 1001 broken"));
  // After the insertion above there are 1001 corrupt packets in front of the good one. Index 1000
  // makes this the 1001st packet, the one that goes over the allowance, and the error has to carry
  // its message rather than that of the first failure.
  lib.script.reads.insert(lib.script.reads.begin() + 1000, corrupt("the last one"));
  const auto failed = run();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(), "malformed audio: no decodable packets: the last one");
}

TEST_F(DecodeLoop, CorruptPacketsAfterAudioAreSkipped) {
  lib.script.reads = {good({0.1f})};
  // 1500 is more than the 1000 allowed before audio, so this shows that the allowance no longer
  // applies once a packet has decoded.
  for (int i = 0; i < 1500; ++i) lib.script.reads.push_back(corrupt());
  lib.script.reads.push_back(good({0.2f}));
  const auto r = run();
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->second.channels[0], (std::vector<float>{0.1f, 0.2f}));
}

// The reader's error ends the stream: with audio already decoded the result is a success holding
// just that audio, and the 0.3 after the error is not reached. With nothing decoded, the same
// error fails the run.
TEST_F(DecodeLoop, DemuxErrorKeepsWhatWasDecoded) {
  lib.script.reads = {good({0.1f, 0.2f}), lib_error(LibErrorKind::Other, "broken cluster"), good({0.3f})};
  const auto r = run();
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->second.channels[0], (std::vector<float>{0.1f, 0.2f}));

  lib.script.reads = {lib_error(LibErrorKind::Other, "broken cluster"), good({0.3f})};
  const auto failed = run();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(), "malformed audio: display: broken cluster");
}

// Both errors count as a normal end once there is audio: one frame is kept, and the packet
// scripted after the error is not used.
TEST_F(DecodeLoop, EndOfDataAndResetEndTheStream) {
  for (const LibError& end : {end_of_data(), lib_error(LibErrorKind::ResetRequired, "reset")}) {
    lib.script.reads = {good({0.1f}), end, good({0.3f})};
    const auto r = run();
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->first.frames, 1u);
  }
}

TEST_F(DecodeLoop, DecoderErrorsOtherThanCorruptionAreFatal) {
  // The good packet first shows that audio already decoded does not rescue the run, unlike a demux
  // error in the same place.
  lib.script.reads = {good({0.1f}), ScriptedPacket{1, std::unexpected(lib_error(LibErrorKind::Unsupported, "no"))}};
  const auto r = run();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), AudioError::unsupported("no"));

  // An I/O error while decoding only ends the stream.
  lib.script.reads = {good({0.1f}), ScriptedPacket{1, std::unexpected(end_of_data())}, good({0.2f})};
  const auto ended = run();
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->first.frames, 1u);
}

// Bad samples are replaced, not dropped, so the channel keeps its four frames and 0.5 stays at its
// position. A NaN left in place would fail the comparison, since NaN equals nothing.
TEST_F(DecodeLoop, NonFiniteSamplesBecomeSilence) {
  const float inf = std::numeric_limits<float>::infinity();
  lib.script.reads = {good({std::nanf(""), inf, -inf, 0.5f})};
  const auto r = run();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->second.channels[0], (std::vector<float>{0.0f, 0.0f, 0.0f, 0.5f}));
}

TEST_F(DecodeLoop, DecodedPlanesDecideTheChannelCount) {
  lib.script.tracks = {audio_track(6)};
  // The first block has two planes, which overrules the six declared channels. From the
  // three-plane block the first two planes are used, and 0.7 and 1.0 are dropped. The mono block
  // adds 0.25 to channel 0 alone, making it five long against four, so the final cut removes it
  // again.
  lib.script.reads = {good({0.1f, 0.2f, 0.3f, 0.4f}, 2), good({0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f}, 3),
                      good({0.25f}, 1)};
  const auto r = run();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first.channels, 2u);
  // The mono block leaves channel 1 shorter; the shortest channel cuts them all.
  EXPECT_EQ(r->second.channels,
            (std::vector<std::vector<float>>{{0.1f, 0.3f, 0.5f, 0.8f}, {0.2f, 0.4f, 0.6f, 0.9f}}));
  EXPECT_EQ(r->first.frames, 4u);
  EXPECT_EQ(r->second.frames(), 4u);
}

// What a decode block by block hands on, gathered.
struct Handed {
  std::optional<AudioInfo> accepted;
  std::vector<std::vector<float>> channels;
  int blocks = 0;
};

// The callbacks keep a reference to handed, so it must outlive the decode. With accept false the
// decode is declined when the info is offered, before any block.
BlockHandOff gather(Handed& handed, bool accept = true, int stop_after = std::numeric_limits<int>::max()) {
  return {[&handed, accept](const AudioInfo& info) {
            handed.accepted = info;
            return accept;
          },
          [&handed, stop_after](std::span<const std::span<const float>> block) {
            // The first block fixes the number of channels; later blocks are added by index and so
            // must not have more.
            if (handed.channels.empty()) handed.channels.resize(block.size());
            for (std::size_t c = 0; c < block.size(); ++c) {
              // Samples can only be handed on once every channel has them, so the spans of one
              // block have to be equally long.
              EXPECT_EQ(block[c].size(), block[0].size());
              handed.channels[c].insert(handed.channels[c].end(), block[c].begin(), block[c].end());
            }
            // Counts this block before comparing, so stop_after is the number of blocks taken:
            // with 2, the second call returns false.
            return ++handed.blocks < stop_after;
          }};
}

// Runs the same script through the whole decode and the block-by-block one and expects the same
// info and samples. Change how one of them treats skipped packets, uneven planes or bad samples,
// and the other has to follow.
TEST_F(DecodeLoop, BlocksHandedOnAreTheWholeDecode) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::uint64_t declared_channels;
    std::vector<ReadStep> reads;
  };
  const std::vector<Case> cases = {
      {"mono packets of another track between", 1,
       {good({0.5f, -0.5f}), ScriptedPacket{2, std::vector<Block>{{1, {9.0f}}}}, good({0.25f})}},
      {"a demux error keeps what came before", 1,
       {good({0.1f, 0.2f}), lib_error(LibErrorKind::Other, "broken cluster"), good({0.3f})}},
      {"non-finite samples", 1, {good({std::nanf(""), inf, -inf, 0.5f})}},
      {"planes that come and go", 6,
       {good({0.1f, 0.2f, 0.3f, 0.4f}, 2), good({0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f}, 3), good({0.25f}, 1)}},
      {"a short plane made up for later", 2,
       {good({0.1f, 0.2f}, 2), good({0.3f}, 1), good({0.4f}, 1), good({0.5f, 0.6f, 0.7f, 0.8f}, 2),
        good({0.9f, 1.0f}, 2)}},
      {"corrupt packets skipped", 2, {good({0.1f, 0.2f}, 2), corrupt(), good({0.3f, 0.4f}, 2)}},
  };
  for (const Case& c : cases) {
    FakeLibrary whole_lib;
    whole_lib.script.tracks = {audio_track(c.declared_channels)};
    whole_lib.script.reads = c.reads;
    const auto whole = decoder::run(plain_bytes(), FileFormat::Mp3, whole_lib);
    ASSERT_TRUE(whole) << c.name;

    FakeLibrary block_lib;
    block_lib.script = whole_lib.script;
    Handed handed;
    const auto info = decoder::run_blocks(plain_bytes(), FileFormat::Mp3, block_lib, gather(handed));
    // There are two layers: the expected is empty when decoding fails, the optional inside it when
    // the hand-off declined the file.
    ASSERT_TRUE(info && *info) << c.name;
    EXPECT_EQ(**info, whole->first) << c.name;
    ASSERT_TRUE(handed.accepted) << c.name;
    EXPECT_EQ(handed.accepted->channels, whole->first.channels) << c.name;
    EXPECT_EQ(handed.channels, whole->second.channels) << c.name;
  }
}

// Declining and stopping are different results. A refused info gives a success with an empty
// optional and no blocks; stopping after a block gives the info for what was handed on so far.
// Neither is an error.
TEST_F(DecodeLoop, AHandOffEndsTheDecodeWhenItSaysSo) {
  for (int i = 0; i < 5; ++i) lib.script.reads.push_back(good({0.1f, 0.2f}));
  Handed declined;
  const auto none = decoder::run_blocks(plain_bytes(), FileFormat::Mp3, lib, gather(declined, false));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  EXPECT_EQ(declined.blocks, 0);
  // One packet has already been read when the info is offered; after the refusal no more are.
  EXPECT_EQ(lib.calls.packets_read, 1);

  FakeLibrary fresh;
  fresh.script = lib.script;
  Handed two;
  const auto info = decoder::run_blocks(plain_bytes(), FileFormat::Mp3, fresh, gather(two, true, 2));
  ASSERT_TRUE(info && *info);
  // Two blocks of two frames were taken, so the info says 4 frames although the script holds 10.
  EXPECT_EQ((*info)->frames, 4u);
  EXPECT_EQ(two.channels, (std::vector<std::vector<float>>{{0.1f, 0.2f, 0.1f, 0.2f}}));
  EXPECT_EQ(fresh.calls.packets_read, 2);
}

// With no decoded block to go by, the declared channel count is used, giving three empty channels.
// If zero channels are declared too, there is nothing to build a result from, and the run fails.
TEST_F(DecodeLoop, NoPacketsGiveEmptyDeclaredChannels) {
  lib.script.tracks = {audio_track(3)};
  const auto r = run();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->second.channels.size(), 3u);
  EXPECT_EQ(r->first.frames, 0u);

  lib.script.tracks = {audio_track(0)};
  const auto none = run();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().display(), "malformed audio: stream contains no audio");
}

TEST_F(DecodeLoop, DeclaredSizeIsCheckedBeforeDecoding) {
  TrackInfo t = audio_track(30'000);
  // 30,000 channels times 40,000 frames is 1,200,000,000 samples, above the 2^30 (1,073,741,824)
  // that are allowed. The script has a decodable packet, so the refusal comes from the declaration
  // alone.
  t.frames = 40'000;
  lib.script.tracks = {t};
  lib.script.reads = {good({0.1f})};
  const auto r = run();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "audio too large: 1200000000 samples exceeds the decode limit");
  EXPECT_EQ(lib.calls.decoders, 0);

  // This count times 30,000 does not fit in 64 bits. The expected text shows the largest 64-bit
  // value, so the product must stop there; if it wrapped round, it could land below the limit and
  // pass.
  t.frames = std::numeric_limits<std::uint64_t>::max() / 2;
  lib.script.tracks = {t};
  EXPECT_EQ(run().error().display(), "audio too large: 18446744073709551615 samples exceeds the decode limit");
}

TEST_F(DecodeLoop, DecodedSizeIsBoundedAfterEveryPacket) {
  // The running total with the second block passes 2^30 samples; nothing of it is allocated.
  lib.script.reads = {good({0.1f, 0.2f}, 2), ScriptedPacket{1, std::vector<Block>{{2, {}, std::uint64_t{1} << 29}}}};
  const auto r = run();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "audio too large: decoded audio exceeds the 4 GiB limit");
}

TEST_F(DecodeLoop, TrackChoiceAndItsRefusals) {
  TrackInfo video = audio_track();
  video.is_audio = false;
  TrackInfo no_codec = audio_track();
  no_codec.codec = CodecFamily::None;
  TrackInfo no_rate = audio_track();
  no_rate.sample_rate.reset();
  TrackInfo zero_rate = audio_track(1, 0);
  // One more than a 16-bit channel count can hold.
  TrackInfo wide = audio_track(65'536);
  TrackInfo positions = audio_track();
  // The value is a bit mask here, not a count: 0b1011 has three bits set, so three channels.
  positions.channels = {decoder::ChannelDescription::Kind::Positions, 0b1011};
  TrackInfo ambisonic = audio_track();
  // The value is the ambisonic order, and order n has (n + 1) squared channels: 4 times 4 is 16.
  ambisonic.channels = {decoder::ChannelDescription::Kind::Ambisonic, 3};
  TrackInfo long_packets = audio_track();
  // One above 2^20 (1,048,576), the longest packet accepted.
  long_packets.max_frames_per_packet = 1'048'577;
  TrackInfo alac = audio_track();
  alac.codec = CodecFamily::Alac;
  // The frame length is the first four bytes, high byte first: 0x00100001 is 1,048,577, one too
  // many. The variant below has 0x00100000, exactly the limit, and is accepted.
  alac.extra_data = {0x00, 0x10, 0x00, 0x01, 0x00, 0x10};
  TrackInfo short_alac = alac;
  short_alac.extra_data = {0x00, 0x10, 0x00, 0x00};

  struct Case {
    const char* name;
    std::vector<TrackInfo> tracks;
    std::string error;    // empty: decodes
    std::uint16_t channels = 0;
  };
  const std::vector<Case> cases = {
      {"no tracks", {}, "unsupported audio: no decodable audio track"},
      {"only video and codec-less tracks", {video, no_codec}, "unsupported audio: no decodable audio track"},
      {"first audio track chosen", {video, audio_track(2)}, "", 2},
      {"unknown rate", {no_rate}, "malformed audio: unknown sample rate"},
      {"zero rate", {zero_rate}, "malformed audio: unknown sample rate"},
      {"too many channels", {wide}, "unsupported audio: too many channels"},
      {"speaker positions count their bits", {positions}, "", 3},
      {"ambisonic order 3 has 16 channels", {ambisonic}, "", 16},
      {"packets declared too long", {long_packets},
       "malformed audio: the file declares packets far longer than any codec uses"},
      {"ALAC frame length too long", {alac},
       "malformed audio: the file declares packets far longer than any codec uses"},
      {"ALAC frame length at the limit", {short_alac}, "", 1},
  };
  for (const Case& c : cases) {
    lib.script.tracks = c.tracks;
    // audio_track gives every track the id 1, so the copies are renumbered by position. Otherwise
    // the video track and the audio track after it would share an id, and finding the chosen track
    // again by its id would be ambiguous.
    for (std::size_t i = 0; i < lib.script.tracks.size(); ++i) lib.script.tracks[i].id = static_cast<std::uint32_t>(i + 1);
    // Without packets the channel count in the result comes from the declaration, which is what
    // these cases test.
    lib.script.reads.clear();
    const auto r = run();
    if (c.error.empty()) {
      ASSERT_TRUE(r) << c.name << ": " << r.error().display();
      EXPECT_EQ(r->first.channels, c.channels) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().display(), c.error) << c.name;
    }
  }
}

// The track is chosen on the first look and found again by its id on a later one. It counts as
// vanished when no track has that id any more, and also when the id is there but no longer belongs
// to audio.
TEST_F(DecodeLoop, TrackThatVanishesOnSecondLook) {
  TrackInfo changed = audio_track();
  changed.id = 7;
  lib.script.tracks_on_second_look = {changed};
  EXPECT_EQ(run().error().display(), "malformed audio: track vanished");
  changed.id = 1;
  changed.is_audio = false;
  lib.script.tracks_on_second_look = {changed};
  EXPECT_EQ(run().error().display(), "malformed audio: track vanished");
}

// The bit depth decides the sample kind only for some codecs: AAC with 16 bits is still Other,
// while FLAC with 24 is Int24. A depth with no matching kind, such as 40, or no depth at all also
// gives Other.
TEST_F(DecodeLoop, SampleKindAndFormatFromTheCodec) {
  struct Case {
    CodecFamily codec;
    std::optional<std::uint32_t> bits;
    SampleKind kind;
    FileFormat format_for_other;
  };
  const std::vector<Case> cases = {
      {CodecFamily::PcmFloat32, 32, SampleKind::Float32, FileFormat::Other},
      {CodecFamily::PcmFloat64, 64, SampleKind::Float64, FileFormat::Other},
      {CodecFamily::MuLaw, 8, SampleKind::Other, FileFormat::Other},
      {CodecFamily::ALaw, 8, SampleKind::Other, FileFormat::Other},
      {CodecFamily::Adpcm, 4, SampleKind::Other, FileFormat::Other},
      {CodecFamily::Vorbis, std::nullopt, SampleKind::Other, FileFormat::Ogg},
      {CodecFamily::MpegLayer2, std::nullopt, SampleKind::Other, FileFormat::Mp3},
      {CodecFamily::MpegLayer3, std::nullopt, SampleKind::Other, FileFormat::Mp3},
      {CodecFamily::Aac, 16, SampleKind::Other, FileFormat::Aac},
      {CodecFamily::Flac, 24, SampleKind::Int24, FileFormat::Flac},
      {CodecFamily::Alac, 16, SampleKind::Int16, FileFormat::Alac},
      {CodecFamily::Other, 8, SampleKind::Int8, FileFormat::Other},
      {CodecFamily::Other, 32, SampleKind::Int32, FileFormat::Other},
      {CodecFamily::Other, std::nullopt, SampleKind::Other, FileFormat::Other},
      {CodecFamily::Other, 40, SampleKind::Other, FileFormat::Other},
  };
  for (const Case& c : cases) {
    TrackInfo t = audio_track();
    t.codec = c.codec;
    t.bits_per_sample = c.bits;
    lib.script.tracks = {t};
    // The format is worked out from the codec only under the hint Other, so the cases need this
    // hint to see it.
    const auto other = run(plain_bytes(), FileFormat::Other);
    ASSERT_TRUE(other) << other.error().display();
    EXPECT_EQ(other->first.sample_kind, c.kind) << static_cast<int>(c.codec);
    EXPECT_EQ(other->first.format, c.format_for_other) << static_cast<int>(c.codec);
    // Any other hint is kept as the format.
    EXPECT_EQ(run(plain_bytes(), FileFormat::Ogg)->first.format, FileFormat::Ogg);
  }
}

// --- Checks before the library sees the bytes ---

void put_be32(Bytes& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Low byte first, as RIFF sizes are stored: 512 becomes 00 02 00 00.
void put_le32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_text(Bytes& out, const std::string& t) { out.insert(out.end(), t.begin(), t.end()); }

// A RIFF/WAVE file of IMA ADPCM (left to the library) with `junk` bytes before it.
Bytes adpcm_wav(std::size_t junk, std::uint32_t info_entry_size = 4) {
  Bytes out(junk, 0x5A);
  // Built apart from the output because the RIFF size, which comes before it, is the length of
  // this body.
  Bytes body;
  put_text(body, "WAVE");
  put_text(body, "fmt ");
  put_le32(body, 20);
  const Bytes fmt = {0x11, 0, 1, 0, 0x44, 0xAC, 0, 0, 0, 0, 0, 0, 0, 2, 4, 0, 2, 0, 0xF9, 0x03};
  body.insert(body.end(), fmt.begin(), fmt.end());
  put_text(body, "LIST");
  // The list name, the entry's tag, its size field and its text are four bytes each, 16 together.
  put_le32(body, 16);
  put_text(body, "INFO");
  put_text(body, "INAM");
  // Only the declared size changes; the text stays four bytes. With 5000 the entry claims more
  // than the whole file holds, which is 1584 bytes with 1000 bytes of junk.
  put_le32(body, info_entry_size);
  put_text(body, "abcd");
  put_text(body, "data");
  put_le32(body, 512);
  body.insert(body.end(), 512, 0);
  put_text(out, "RIFF");
  put_le32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The junk hides the signature from detect_by_magic, yet both hints must lead to the WAV at offset
// 1000, and the library must be told to start there. Checking sizes at offset 0 would examine the
// junk instead.
TEST_F(DecodeLoop, HintedWavAfterJunkIsCheckedWhereItStarts) {
  for (FileFormat hint : {FileFormat::Wav, FileFormat::Other}) {
    lib.calls = {};
    const Bytes file = adpcm_wav(1000);
    EXPECT_EQ(detect_by_magic(file, false), std::nullopt);
    // The reader has to report the container that was checked, or the run could fail on container
    // agreement instead.
    lib.script.kind = ContainerKind::Wav;
    const auto r = run(file, hint);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(lib.calls.probe_position, 1000u);

    // The INFO check ran at offset 1000: an entry past the end refuses the file.
    lib.calls = {};
    const auto refused = run(adpcm_wav(1000, 5000), hint);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "malformed audio: a WAV INFO entry is larger than the file");
    EXPECT_EQ(lib.calls.probes, 0);
  }
}

// The reader's kind is scripted regardless of the bytes, so each rule can be tried alone. A
// container that has size checks is accepted only if those checks ran for that same kind; a reader
// of the Unchecked kind passes either way.
TEST_F(DecodeLoop, ContainerAgreement) {
  struct Case {
    const char* name;
    Bytes bytes;
    FileFormat hint;
    ContainerKind reader;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"checked WAV read as MP4", adpcm_wav(0), FileFormat::Wav, ContainerKind::Mp4,
       "malformed audio: the probed container (fake) is not the one whose size checks ran"},
      {"checked WAV read as WAV", adpcm_wav(0), FileFormat::Wav, ContainerKind::Wav, ""},
      {"checked WAV read by an unchecked reader", adpcm_wav(0), FileFormat::Wav, ContainerKind::Unchecked, ""},
      {"nothing checked read as CAF", plain_bytes(), FileFormat::Ogg, ContainerKind::Caf,
       "malformed audio: the probed container (fake) was not size-checked"},
      {"nothing checked read as FLAC", plain_bytes(), FileFormat::Other, ContainerKind::Flac,
       "malformed audio: the probed container (fake) was not size-checked"},
      {"nothing checked, unchecked reader", plain_bytes(), FileFormat::Other, ContainerKind::Unchecked, ""},
  };
  for (const Case& c : cases) {
    lib.script.kind = c.reader;
    const auto r = run(c.bytes, c.hint);
    if (c.error.empty()) {
      EXPECT_TRUE(r) << c.name << ": " << r.error().display();
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().display(), c.error) << c.name;
    }
  }
}

Bytes caf_with_huge_cookie() {
  Bytes out;
  put_text(out, "caff");
  out.insert(out.end(), {0, 1, 0, 0});
  put_text(out, "desc");
  out.insert(out.end(), {0, 0, 0, 0, 0, 0, 0, 32});
  out.insert(out.end(), 32, 0);
  put_text(out, "kuki");
  // CAF chunk sizes are eight bytes, high byte first, so this one declares 2^40 bytes while only
  // 100 follow.
  out.insert(out.end(), {0, 0, 1, 0, 0, 0, 0, 0});
  out.insert(out.end(), 100, 0);
  return out;
}

TEST_F(DecodeLoop, OversizedContainersAreRefusedBeforeTheLibrary) {
  // A ten-byte ID3 header and four bytes of content, so in the third case the CAF starts at offset
  // 14. The tag and the Mp3 hint must not keep its size check from running.
  Bytes id3 = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 4, 1, 2, 3, 4};
  Bytes tagged_caf = id3;
  const Bytes caf = caf_with_huge_cookie();
  tagged_caf.insert(tagged_caf.end(), caf.begin(), caf.end());
  for (const auto& [bytes, hint] : {std::pair{caf, FileFormat::Caf}, std::pair{caf, FileFormat::Other},
                                    std::pair{tagged_caf, FileFormat::Mp3}}) {
    lib.calls = {};
    const auto r = run(bytes, hint);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "malformed audio: CAF magic cookie is larger than the file");
    EXPECT_EQ(lib.calls.probes, 0);
  }
}

// The scripted track is mono, so a result with two channels can only come from the FLAC header
// itself.
TEST_F(DecodeLoop, MetadataOnlyFlacNeedsNoLibrary) {
  // The header marks a STREAMINFO block of 34 bytes as the last metadata block. Ten of them are
  // here, eight are the packed fields and sixteen are zeros, so the file ends where the audio
  // frames would start.
  Bytes flac = {'f', 'L', 'a', 'C', 0x80, 0, 0, 34, 0x10, 0, 0x10, 0, 0, 0, 0, 0, 0, 0};
  // 48000 Hz, 2 channels, 24 bits, 0 samples.
  const std::uint64_t fields = (std::uint64_t{48'000} << 44) | (std::uint64_t{1} << 41) | (std::uint64_t{23} << 36);
  for (int i = 7; i >= 0; --i) flac.push_back(static_cast<std::uint8_t>(fields >> (8 * i)));
  flac.insert(flac.end(), 16, 0);
  const auto r = run(flac, FileFormat::Flac);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(lib.calls.probes, 0);
  EXPECT_EQ(r->first.channels, 2u);
  EXPECT_EQ(r->first.sample_rate, 48'000u);
  EXPECT_EQ(r->first.sample_kind, SampleKind::Int24);
  EXPECT_EQ(r->first.format, FileFormat::Flac);
  EXPECT_EQ(r->second.channels.size(), 2u);
  EXPECT_EQ(r->second.sample_rate, 48'000u);
}

TEST_F(DecodeLoop, TagsCoveringTheWholeFile) {
  // The header is ten bytes and declares no content, so the tag ends exactly at the end of the
  // file. Having nothing left after the tag is refused just like a tag that runs past the end.
  const Bytes tag_only = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
  const auto r = run(tag_only, FileFormat::Mp3);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "malformed audio: ID3v2 tag extends past the end of the file");
  EXPECT_EQ(lib.calls.probes, 0);

  // Two tags one after the other are both skipped.
  Bytes two = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 1, 0, 'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
  two.insert(two.end(), 16, 0x11);
  ASSERT_TRUE(run(two, FileFormat::Mp3));
  EXPECT_EQ(lib.calls.probe_position, 21u);
}

// --- The general signature scan ---

TEST_F(DecodeLoop, ScanStopsAtTheScorerBudget) {
  Bytes bytes;
  // Each pair looks like the start of an MPEG audio frame, so every one costs a scorer call. The
  // default score of 0 lets the scan carry on to the next.
  for (int i = 0; i < 300; ++i) bytes.insert(bytes.end(), {0xFF, 0xFA});
  const Bytes tail = {0, 0, 0, 16, 'f', 't', 'y', 'p', 0, 0, 0, 0, 0, 0, 0, 0};
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  const auto found = decoder::precheck(bytes, 0, lib);
  ASSERT_TRUE(found);
  // The budget of 256 calls runs out within the 300 candidates, so the MP4 signature behind them
  // is not reached. That is an empty result, not an error.
  EXPECT_EQ(*found, std::nullopt);
  EXPECT_EQ(lib.calls.scores.size(), 256u);

  lib.calls = {};
  bytes.erase(bytes.begin(), bytes.begin() + 400);  // 100 candidates left
  const auto mp4 = decoder::precheck(bytes, 0, lib);
  ASSERT_TRUE(mp4);
  // 400 bytes less leaves 100 pairs, within the budget. The MP4 starts at 200, at the size field
  // four bytes before the letters ftyp.
  EXPECT_EQ(*mp4, (decoder::Checked{ContainerKind::Mp4, 200}));
  EXPECT_EQ(lib.calls.scores.size(), 100u);
}

TEST_F(DecodeLoop, ScanAsksTheRightScorers) {
  // F1: ADTS only; FB: MPEG audio only; E1: layer bits 00, neither; EA: version bits 01, neither.
  const Bytes bytes = {0xFF, 0xF1, 0x00, 0xFF, 0xFB, 0x00, 0xFF, 0xE1, 0xFF, 0xEA, 0, 0, 0, 0};
  ASSERT_TRUE(decoder::precheck(bytes, 0, lib));
  using S = decoder::Scorer;
  EXPECT_EQ(lib.calls.scores, (std::vector<std::pair<S, std::uint64_t>>{{S::Adts, 0}, {S::MpegAudio, 3}}));

  // A positive score ends the scan before a container later in the window.
  Bytes stream = {0xFF, 0xFB, 0x90, 0x00};
  stream.insert(stream.end(), {'f', 'L', 'a', 'C', 0, 0, 0, 0});
  lib.calls = {};
  // A score of 50 at offset 0 marks the bytes as an audio stream, so the fLaC at offset 4 is taken
  // as part of it. With a score of 0 the scan goes on and finds it.
  lib.scorer = [](decoder::Scorer, std::uint64_t at) { return std::uint32_t{at == 0 ? 50u : 0u}; };
  EXPECT_EQ(*decoder::precheck(stream, 0, lib), std::nullopt);
  lib.scorer = [](decoder::Scorer, std::uint64_t) { return std::uint32_t{0}; };
  EXPECT_EQ(*decoder::precheck(stream, 0, lib), (decoder::Checked{ContainerKind::Flac, 4}));
}

// One candidate at offset 1 reaches the scorer before the caff at offset 4. Running out of data
// there counts as no match and the scan goes on; other failures end it with an error.
TEST_F(DecodeLoop, ScorerErrors) {
  const Bytes bytes = {0x00, 0xFF, 0xFB, 0x00, 'c', 'a', 'f', 'f', 0, 0};
  lib.scorer = [](decoder::Scorer, std::uint64_t) -> std::expected<std::uint32_t, LibError> {
    return std::unexpected(end_of_data());
  };
  EXPECT_EQ(*decoder::precheck(bytes, 0, lib), (decoder::Checked{ContainerKind::Caf, 4}));

  lib.scorer = [](decoder::Scorer, std::uint64_t) -> std::expected<std::uint32_t, LibError> {
    return std::unexpected(lib_error(LibErrorKind::Io, "disk on fire"));
  };
  EXPECT_EQ(decoder::precheck(bytes, 0, lib).error().display(), "malformed audio: display: disk on fire");

  lib.scorer = [](decoder::Scorer, std::uint64_t) -> std::expected<std::uint32_t, LibError> {
    LibError e = lib_error(LibErrorKind::Position, "seek");
    // When the error carries a system error code, the result must keep that code as an I/O error
    // instead of turning it into malformed audio with a text.
    e.io = std::make_error_code(std::errc::invalid_seek);
    return std::unexpected(e);
  };
  const auto positioned = decoder::precheck(bytes, 0, lib);
  ASSERT_FALSE(positioned);
  EXPECT_EQ(positioned.error(), AudioError::io_error(std::make_error_code(std::errc::invalid_seek)));
}

// A signature that needs no size check ends the scan with an empty result, even with fLaC right
// behind it. FORM and the RIFF family count only with a known type after the size: FORM with ABCD
// is passed over and the fLaC at 12 is found.
TEST_F(DecodeLoop, ScanEndsAtTheFirstContainerItKnowsOrAStreamThatNeedsNoCheck) {
  const std::vector<std::pair<Bytes, std::optional<decoder::Checked>>> cases = {
      {{'x', 'O', 'g', 'g', 'S', 'f', 'L', 'a', 'C'}, std::nullopt},
      {{'x', 0x1A, 0x45, 0xDF, 0xA3, 'f', 'L', 'a', 'C'}, std::nullopt},
      {{'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'I', 'F', 'C', 'f', 'L', 'a', 'C'},
       decoder::Checked{ContainerKind::Aiff, 0}},
      {{'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'B', 'C', 'D', 'f', 'L', 'a', 'C'},
       decoder::Checked{ContainerKind::Flac, 12}},
      {{'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E'}, decoder::Checked{ContainerKind::Wav, 0}},
      {{'R', 'F', '6', '4', 0, 0, 0, 4, 'A', 'V', 'I', ' ', 'c', 'a', 'f', 'f'},
       decoder::Checked{ContainerKind::Caf, 12}},
  };
  for (const auto& [bytes, expected] : cases) {
    const auto found = decoder::precheck(bytes, 0, lib);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, expected);
  }
  // The window is 1 MiB after the start.
  Bytes far(decoder::SIGNATURE_WINDOW, 0);
  // The signature begins exactly where a window from 0 ends, so that scan misses it. Starting at 4
  // moves the end by four bytes, just enough to take in all four letters. The offset returned is
  // counted from the start of the file, not from where the scan began.
  far.insert(far.end(), {'f', 'L', 'a', 'C'});
  EXPECT_EQ(*decoder::precheck(far, 0, lib), std::nullopt);
  EXPECT_EQ(*decoder::precheck(far, 4, lib), (decoder::Checked{ContainerKind::Flac, decoder::SIGNATURE_WINDOW}));
}

// --- Helpers ---

TEST(DecodeHelpers, MapErr) {
  // Unsupported and Limit keep the library's plain message; the kinds in the loop below use the
  // display text.
  EXPECT_EQ(decoder::map_err(lib_error(LibErrorKind::Unsupported, "codec x")), AudioError::unsupported("codec x"));
  EXPECT_EQ(decoder::map_err(lib_error(LibErrorKind::Limit, "too big")), AudioError::too_large("too big"));
  for (LibErrorKind kind : {LibErrorKind::Io, LibErrorKind::Decode, LibErrorKind::Other, LibErrorKind::ResetRequired}) {
    EXPECT_EQ(decoder::map_err(lib_error(kind, "x")), AudioError::malformed("display: x"));
  }
}

TEST(DecodeHelpers, AppendInterleavedUsesWholeFramesOnly) {
  std::vector<std::vector<float>> channels(2);
  // Five samples make two whole frames of two; the fifth is dropped.
  decoder::append_interleaved(channels, std::vector<float>{1, 2, 3, 4, 5}, 2);
  EXPECT_EQ(channels, (std::vector<std::vector<float>>{{1, 3}, {2, 4}}));
  // The stride is the block's plane count, not the number of channels kept: of 7, 8, 9 and 10, 11,
  // 12 the third sample of each frame has no channel and is left out.
  decoder::append_interleaved(channels, std::vector<float>{7, 8, 9, 10, 11, 12}, 3);
  EXPECT_EQ(channels, (std::vector<std::vector<float>>{{1, 3, 7, 10}, {2, 4, 8, 11}}));
  // A block with zero planes adds nothing, and must not lead to a division by zero.
  decoder::append_interleaved(channels, std::vector<float>{5, 6}, 0);
  EXPECT_EQ(channels[0].size(), 4u);
}

}  // namespace davud_audio_io::decode_test
