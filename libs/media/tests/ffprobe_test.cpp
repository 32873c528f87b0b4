// The demuxer against ffprobe over movies made by ffmpeg: every sample's
// position, size, key flag and presentation time, and the stream fields.

#include <gtest/gtest.h>

#include <map>

#include "davud/media/isobmff/demux.h"
#include "davud/media/source.h"
#include "made_movies.h"

namespace dm = davud_media::isobmff::demux;
namespace cd = davud_media::isobmff::codec;
using davud_media::isobmff::bytes::FourCc;

namespace ffprobe_test_detail {

// Cases make or reuse a movie through made_movies, parse it with both dm::open and ffprobe, and
// keep the two results side by side in one Opened value. The expect_ helpers walk that pair and
// match tracks to ffprobe streams by index. expect_samples_match goes first because it compares
// the track counts, a check expect_streams_match does not repeat. The cases then add what the
// helpers leave out, such as the codec variant, the titles or the fragment count. The last case
// works without ffprobe and feeds cut or altered copies of one movie from memory.
struct Opened {
  dm::Mp4File file;
  nlohmann::json probe;
};

// ASSERT_ macros need a void function, so a failed dm::open is recorded with EXPECT_ and a default
// Mp4File is returned; the track count check in expect_samples_match then stops the comparison.
Opened open_both(const std::filesystem::path& path) {
  auto source = davud_media::source::FileSource::open(path);
  EXPECT_TRUE(source) << path;
  auto file = dm::open(*source);
  EXPECT_TRUE(file) << path << ": " << (file ? "" : file.error().to_string());
  return {file ? std::move(*file) : dm::Mp4File{},
          made_movies::probe(path, "-show_streams -show_packets -show_format -show_data")};
}

// ffprobe prints some numbers as JSON strings ("pos", "size", "sample_rate") and others as plain
// numbers ("pts", "dts"). The result is signed because times before the edit start are negative.
std::int64_t num(const nlohmann::json& v) {
  return v.is_string() ? std::stoll(v.get<std::string>()) : v.get<std::int64_t>();
}

// The words are ffprobe's codec_type values. A timecode track takes the default branch, as ffprobe
// lists it as a data stream.
const char* kind_name(dm::TrackKind kind) {
  switch (kind) {
    case dm::TrackKind::Video: return "video";
    case dm::TrackKind::Audio: return "audio";
    default: return "data";
  }
}

// Per sample: offset, size, key flag and presentation time with the edit
// offset, in decode order. Chunked PCM is compared by its total bytes.
void expect_samples_match(const Opened& o, const std::string& label) {
  ASSERT_EQ(o.probe["streams"].size(), o.file.tracks.size()) << label;
  // ffprobe lists the packets of all streams interleaved. Grouping keeps their order within a
  // stream, so packet i can be set against sample i of the same track.
  std::map<int, std::vector<nlohmann::json>> packets;
  for (const auto& p : o.probe["packets"]) packets[p["stream_index"].get<int>()].push_back(p);
  for (std::size_t t = 0; t < o.file.tracks.size(); ++t) {
    const dm::Track& track = o.file.tracks[t];
    const auto& list = packets[static_cast<int>(t)];
    const std::string where = label + " track " + std::to_string(t);
    // ffmpeg cuts PCM into packets of its own choosing, so sample i and packet i need not cover
    // the same bytes. The byte sum and the first position do not depend on that cut.
    if (track.pcm_chunks) {
      std::uint64_t ours = 0, theirs = 0;
      for (const auto& s : track.samples) ours += s.size;
      for (const auto& p : list) theirs += static_cast<std::uint64_t>(num(p["size"]));
      EXPECT_EQ(ours, theirs) << where;
      EXPECT_EQ(track.samples.front().offset, static_cast<std::uint64_t>(num(list.front()["pos"]))) << where;
      continue;
    }
    ASSERT_EQ(track.samples.size(), list.size()) << where;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const dm::Sample& s = track.samples[i];
      const auto& p = list[i];
      ASSERT_EQ(s.offset, static_cast<std::uint64_t>(num(p["pos"]))) << where << " sample " << i;
      ASSERT_EQ(s.size, static_cast<std::uint32_t>(num(p["size"]))) << where << " sample " << i;
      // ffprobe starts the flags of a key packet with K, as in "K__", and of other packets with an
      // underscore.
      ASSERT_EQ(s.sync, p["flags"].get<std::string>()[0] == 'K') << where << " sample " << i;
      // Sample times are stored without the edit list, while ffprobe has already applied it. With
      // an edit offset of -1024, a sample with cts 1024 and dts 0 must match pts 0 and dts -1024.
      if (p.contains("pts")) {
        ASSERT_EQ(s.cts + track.edit_offset, num(p["pts"])) << where << " sample " << i;
      }
      // Decode times carry the stored durations; ffmpeg recomputes the packet durations themselves.
      if (p.contains("dts")) {
        ASSERT_EQ(s.dts + track.edit_offset, num(p["dts"])) << where << " sample " << i;
      }
    }
  }
}

void expect_streams_match(const Opened& o, const std::string& label) {
  for (std::size_t t = 0; t < o.file.tracks.size(); ++t) {
    const dm::Track& track = o.file.tracks[t];
    const auto& s = o.probe["streams"][t];
    const std::string where = label + " track " + std::to_string(t);
    EXPECT_EQ(kind_name(track.kind), s["codec_type"].get<std::string>()) << where;
    ASSERT_FALSE(track.sample_entries.empty()) << where;
    // ffprobe gives one codec description per stream, so only the first sample entry is compared.
    const cd::SampleEntry& entry = track.sample_entries.front();
    EXPECT_EQ(entry.fourcc.to_string_lossy(), s["codec_tag_string"].get<std::string>()) << where;
    // A stream without a language tag counts as "und", the ISO 639-2 code for undetermined.
    EXPECT_EQ(track.language, s["tags"].value("language", "und")) << where;
    if (s["tags"].contains("handler_name")) {
      EXPECT_EQ(track.handler_name, s["tags"]["handler_name"]) << where;
    }
    if (entry.video) {
      EXPECT_EQ(entry.video->width, s["width"].get<int>()) << where;
      EXPECT_EQ(entry.video->height, s["height"].get<int>()) << where;
      const std::string sar = s.value("sample_aspect_ratio", "1:1");
      // The text comparison needs the same terms, not just the same ratio: setsar=4/3 has to come
      // out as "4:3", and 8:6 would fail.
      if (entry.video->pixel_aspect) {
        EXPECT_EQ(std::to_string(entry.video->pixel_aspect->h_spacing) + ":" +
                      std::to_string(entry.video->pixel_aspect->v_spacing),
                  sar)
            << where;
      }
      if (entry.video->color) {
        // ffprobe prints names where the file stores code points. One table serves primaries,
        // transfer and matrix because a listed name has the same number wherever it applies. at()
        // throws on other names, so a movie with new colour settings needs its names added here.
        static const std::map<std::string, int> codes{{"bt709", 1}, {"unknown", 2}, {"bt470bg", 5},
                                                      {"smpte170m", 6}, {"bt2020nc", 9}};
        if (const auto* nclx = std::get_if<cd::Nclx>(&entry.video->color->value)) {
          EXPECT_EQ(nclx->primaries, codes.at(s.value("color_primaries", "unknown"))) << where;
          EXPECT_EQ(nclx->transfer, codes.at(s.value("color_transfer", "unknown"))) << where;
          EXPECT_EQ(nclx->matrix, codes.at(s.value("color_space", "unknown"))) << where;
          // A stream without color_range counts as "tv", the limited range, so full_range must
          // then be false.
          EXPECT_EQ(nclx->full_range, s.value("color_range", "tv") == "pc") << where;
        }
      }
      if (const auto* avc = std::get_if<cd::AvcConfig>(&entry.codec)) {
        // For H.264 in these containers ffprobe's extradata is the body of the avcC box, so
        // writing the parsed record back must give the same bytes. This also covers parts of the
        // record no other check looks at.
        EXPECT_EQ(avc->to_bytes(), made_movies::parse_hex_dump(s["extradata"].get<std::string>())) << where;
        // Constrained Baseline shares 66 with Baseline because a constraint flag, not the profile
        // number, tells them apart.
        static const std::map<std::string, int> profiles{{"Baseline", 66}, {"Constrained Baseline", 66},
                                                         {"Main", 77}, {"High", 100}};
        EXPECT_EQ(avc->profile, profiles.at(s["profile"].get<std::string>())) << where;
      }
    }
    if (entry.audio) {
      // ISO files keep a fixed 2 in the entry; the codec's own record has the count.
      const auto channels = s["channels"].get<std::uint32_t>();
      if (o.file.quicktime) {
        EXPECT_EQ(entry.audio->channel_count, channels) << where;
      }
      if (const auto* aac = std::get_if<cd::AacConfig>(&entry.codec)) {
        EXPECT_EQ(aac->channel_config, channels) << where;
      }
      if (const auto* opus = std::get_if<cd::OpusConfig>(&entry.codec)) {
        EXPECT_EQ(opus->output_channel_count, channels) << where;
      }
      if (const auto* flac = std::get_if<cd::FlacConfig>(&entry.codec)) {
        EXPECT_EQ(flac->channels, channels) << where;
      }
      const auto rate = static_cast<std::uint32_t>(num(s["sample_rate"]));
      // AAC and PCM are held to the rate in their own parsed config. The other codecs, FLAC
      // included, are compared by the rate in the sample entry.
      if (const auto* aac = std::get_if<cd::AacConfig>(&entry.codec)) {
        EXPECT_EQ(aac->sample_rate, rate) << where;
      } else if (const auto* pcm = std::get_if<cd::PcmConfig>(&entry.codec)) {
        EXPECT_EQ(pcm->sample_rate, rate) << where;
        EXPECT_EQ(pcm->bits, s.value("bits_per_sample", 0)) << where;
      } else {
        EXPECT_EQ(entry.audio->sample_rate, rate) << where;
      }
    }
  }
}

// The first item with the key wins. A missing key gives a visible text instead of an exception, so
// a failed comparison shows what happened.
std::string meta(const dm::Mp4File& file, const std::string& key) {
  for (const auto& [k, v] : file.metadata.items) {
    if (k == key) return v;
  }
  return "(absent)";
}

}  // namespace ffprobe_test_detail
using namespace ffprobe_test_detail;

TEST(DemuxAgainstFfprobe, BFramesEditListColourAspectTitles) {
  const Opened o = open_both(made_movies::bframes_mp4());
  expect_samples_match(o, "bframes");
  expect_streams_match(o, "bframes");
  EXPECT_FALSE(o.file.quicktime);
  EXPECT_LT(o.file.tracks[0].edit_offset, 0);  // B-frames delay the first picture
  EXPECT_EQ(meta(o.file, "\u00A9nam"), o.probe["format"]["tags"]["title"]);
  EXPECT_EQ(meta(o.file, "\u00A9ART"), o.probe["format"]["tags"]["artist"]);
  const auto& aac = std::get<cd::AacConfig>(o.file.tracks[1].sample_entries[0].codec);
  EXPECT_EQ(aac.object_type, 2);
  EXPECT_EQ(aac.channel_config, 1);
}

TEST(DemuxAgainstFfprobe, QuickTimeWithPcmAndTimecode) {
  const Opened o = open_both(made_movies::quicktime_mov());
  expect_samples_match(o, "mov");
  expect_streams_match(o, "mov");
  EXPECT_TRUE(o.file.quicktime);
  EXPECT_EQ(meta(o.file, "\u00A9nam"), o.probe["format"]["tags"]["title"]);
  // Without this flag a movie with no timecode track would skip the loop body and pass unchecked.
  bool found = false;
  for (std::size_t t = 0; t < o.file.tracks.size(); ++t) {
    if (o.file.tracks[t].kind != dm::TrackKind::Timecode) continue;
    found = true;
    const auto& tc = std::get<cd::Timecode>(o.file.tracks[t].sample_entries[0].codec);
    EXPECT_EQ(o.probe["streams"][t]["tags"]["timecode"], "00:00:10:00");
    ASSERT_TRUE(tc.start_frame);
    // The start 00:00:10:00 is ten whole seconds, so the frame counter must be ten times the
    // frames per second: 250 at the 25 fps of this movie.
    EXPECT_EQ(*tc.start_frame, 10u * tc.number_of_frames);
  }
  EXPECT_TRUE(found);
}

TEST(DemuxAgainstFfprobe, FragmentedWithAndWithoutDefaultBaseIsMoof) {
  // The flag changes what the data offsets in a fragment count from: the start of its own moof box
  // when set, another base when not. Absolute sample positions must agree with ffprobe both ways.
  for (bool moof_base : {false, true}) {
    const Opened o = open_both(made_movies::fragmented_mp4(moof_base));
    const std::string label = moof_base ? "frag+default_base_moof" : "frag";
    expect_samples_match(o, label);
    expect_streams_match(o, label);
    EXPECT_TRUE(o.file.fragmented) << label;
    // With -g 3 over nine pictures, frag_keyframe starts several fragments. Finding all nine
    // samples in track 0 shows that the fragments were joined into one track.
    EXPECT_GT(o.file.fragment_count, 1u) << label;
    EXPECT_TRUE(o.file.tracks[0].samples.size() == 9) << label;
  }
}

TEST(DemuxAgainstFfprobe, ProResMjpegHevcAndTheirSound) {
  struct Case {
    std::filesystem::path path;
    // These are positions in the variant held by SampleEntry::codec. Adding or moving an
    // alternative there shifts the numbers in this case and in EverySoundEntry.
    std::size_t video_variant;
    std::size_t audio_variant;
  };
  const Case cases[] = {
      {made_movies::prores_mov(), 4, 10},  // ProRes, PCM
      {made_movies::mjpeg_mov(), 5, 10},   // Motion JPEG, PCM
      {made_movies::hevc_mp4(), 1, 14},    // HEVC, AC-3
  };
  for (const Case& c : cases) {
    const Opened o = open_both(c.path);
    const std::string label = c.path.filename().string();
    expect_samples_match(o, label);
    expect_streams_match(o, label);
    ASSERT_EQ(o.file.tracks.size(), 2u) << label;
    EXPECT_EQ(o.file.tracks[0].sample_entries[0].codec.index(), c.video_variant) << label;
    EXPECT_EQ(o.file.tracks[1].sample_entries[0].codec.index(), c.audio_variant) << label;
  }
}

TEST(DemuxAgainstFfprobe, EverySoundEntry) {
  struct Expect {
    std::size_t variant;
    // The two PCM fields are read only when the entry holds a PcmConfig, so the defaults do not
    // matter for other codecs.
    bool pcm_big_endian = true;
    bool pcm_float = false;
  };
  // The order follows the -c:a:N options in made_movies: the third entry of audio_mov, {10,
  // false}, is pcm_s16le and the fifth, {10, true, true}, is pcm_f64be.
  const std::pair<std::filesystem::path, std::vector<Expect>> cases[] = {
      {made_movies::audio_mov(), {{11}, {9}, {10, false}, {10, false}, {10, true, true}}},
      {made_movies::audio_mp4(), {{12}, {13}, {9}, {15}}},
  };
  for (const auto& [path, expects] : cases) {
    const Opened o = open_both(path);
    const std::string label = path.filename().string();
    expect_samples_match(o, label);
    expect_streams_match(o, label);
    // Track 0 is the picture, so sound i sits in track i + 1.
    ASSERT_EQ(o.file.tracks.size(), expects.size() + 1) << label;
    for (std::size_t i = 0; i < expects.size(); ++i) {
      const cd::SampleEntry& entry = o.file.tracks[i + 1].sample_entries[0];
      EXPECT_EQ(entry.codec.index(), expects[i].variant) << label << " audio " << i;
      if (const auto* pcm = std::get_if<cd::PcmConfig>(&entry.codec)) {
        EXPECT_EQ(pcm->big_endian, expects[i].pcm_big_endian) << label << " audio " << i;
        EXPECT_EQ(pcm->is_float, expects[i].pcm_float) << label << " audio " << i;
      }
      if (const auto* flac = std::get_if<cd::FlacConfig>(&entry.codec)) {
        // expect_streams_match checks only the sample entry's rate for FLAC, so the rate in the
        // codec's own record is checked here.
        EXPECT_EQ(flac->sample_rate, 48000u);
        EXPECT_EQ(flac->channels, 1);
      }
    }
  }
}

// Real movies cut short or with bytes changed: open gives a value or one of
// the container errors, never a crash; a cut inside the movie box is reported
// by the box that no longer fits.
TEST(DemuxAgainstFfprobe, CutAndMutatedMoviesFailCleanly) {
  const auto whole = made_movies::read_file(made_movies::bframes_mp4());
  // read_file returns an empty vector when the file cannot be opened; stopping here keeps the cuts
  // below from working on nothing.
  ASSERT_GT(whole.size(), 1000u);
  const davud_media::source::MemorySource full(whole);
  auto intact = dm::open(full);
  ASSERT_TRUE(intact);
  // The movie box of this file sits after the media data: cutting into it
  // leaves a box that claims more than is left.
  const std::size_t moov_at = static_cast<std::size_t>(intact->moov_offset);
  // Each cut leaves the 8-byte moov header whole, so its size is still readable but the body falls
  // short.
  for (std::size_t cut : {moov_at + 8 + 50, moov_at + 8 + 300, whole.size() - 10}) {
    const davud_media::source::MemorySource source(std::vector<std::uint8_t>(whole.begin(), whole.begin() + cut));
    auto file = dm::open(source);
    ASSERT_FALSE(file) << cut;
    const std::string text = file.error().to_string();
    EXPECT_TRUE(text.starts_with("invalid data: box '") || text.starts_with("truncated data while reading"))
        << cut << ": " << text;
  }
  // An empty file, a tail one byte short of a box header, and a file ending just before moov all
  // count as having no movie box, not as damaged boxes.
  for (std::size_t cut : {std::size_t{0}, std::size_t{7}, moov_at}) {
    const davud_media::source::MemorySource source(std::vector<std::uint8_t>(whole.begin(), whole.begin() + cut));
    EXPECT_EQ(dm::open(source).error().to_string(), "no moov box found") << cut;
  }
  std::size_t opened = 0;
  // A step of 7 reaches every byte position of a 4-byte field in turn: offsets 0, 7, 14 and 21 are
  // 0, 3, 2 and 1 modulo 4. XOR with 0xFF changes the byte whatever its value.
  for (std::size_t at = moov_at; at < whole.size(); at += 7) {
    std::vector<std::uint8_t> mutated = whole;
    mutated[at] ^= 0xFF;
    const davud_media::source::MemorySource source(mutated);
    auto file = dm::open(source);
    if (!file) continue;
    ++opened;
    for (std::size_t t = 0; t < file->tracks.size(); ++t) {
      // A changed table may point outside the file, so a failed read is accepted; a successful one
      // must return exactly the size the table states.
      for (std::size_t s = 0; s < file->tracks[t].samples.size() && s < 4; ++s) {
        auto bytes = file->read_sample(source, t, s);
        if (bytes) {
          EXPECT_EQ(bytes->size(), file->tracks[t].samples[s].size);
        }
      }
    }
  }
  // If every altered file were refused, the read checks above would never have run.
  EXPECT_GT(opened, 0u);
}
