// Whole files built in memory: the top-level scan, the movie and track
// boxes, fragments merged into tracks and the finishing probes.

#include <gtest/gtest.h>

#include "bytes_util.h"
#include "movie_builder.h"
#include "davud/media/isobmff/demux.h"
#include "davud/media/source.h"

namespace dm = davud_media::isobmff::demux;
namespace cd = davud_media::isobmff::codec;
using davud_media::isobmff::bytes::FourCc;
using davud_media::source::MemorySource;
using namespace media_test;

namespace demux_test_detail {

// The source is a temporary that is gone after this call, so a test that reads samples needs a
// source of its own for read_sample.
std::expected<dm::Mp4File, dm::Error> open(const Buf& bytes) { return dm::open(MemorySource(bytes)); }

// Returns "opened" on success, so accepted files fit into the same table as the error texts.
std::string error_of(const Buf& bytes) {
  auto r = open(bytes);
  return r ? "opened" : r.error().to_string();
}

const Buf kVideo = video_entry(64, 48);

}  // namespace demux_test_detail
using namespace demux_test_detail;

TEST(Demux, TopLevelScan) {
  const Buf moov = box("moov", cat({mvhd(1000, 0), trak(1, "vide", "jpeg", kVideo, 2, 10, 100)}));
  Buf past_end;  // claims 50 bytes more than the file has
  put_u32(past_end, moov.size() + 50);
  // Skips the first four bytes of moov, its true size, since the enlarged one has just been
  // written in their place.
  past_end.insert(past_end.end(), moov.begin() + 4, moov.end());
  // Size zero stretches this mdat to the end of the file, so a moov placed after it is swallowed
  // and not found.
  Buf zero_size;
  put_u32(zero_size, 0);
  put_cc(zero_size, "mdat");
  struct Case {
    const char* name;
    Buf bytes;
    std::string error;
  };
  // The top level is lenient: fewer than 8 bytes simply end the scan, and a moov that claims more
  // than the file has is still read. Inside moov the same kind of overrun is an error, as the last
  // row shows. The large ftyp is one byte over 65536.
  const Case cases[] = {
      {"7 bytes", Buf(7, 0), "no moov box found"},
      {"only free", box("free", {}), "no moov box found"},
      {"size zero before moov", cat({ftyp("isom"), zero_size, moov}), "no moov box found"},
      {"moov past the end", cat({ftyp("isom"), past_end}), "opened"},
      {"cmov", cat({ftyp("isom"), box("moov", box("cmov", {}))}), "unsupported: compressed movie header (cmov)"},
      {"trak without mdia", cat({ftyp("isom"), box("moov", box("trak", tkhd(1)))}), "invalid data: trak without mdia"},
      {"short mvhd", cat({ftyp("isom"), box("moov", full_box("mvhd", 0, 0, Buf(8, 0)))}), "truncated data while reading mvhd"},
      {"short tkhd", cat({ftyp("isom"), box("moov", box("trak", full_box("tkhd", 0, 0, Buf(70, 0))))}),
       "truncated data while reading tkhd"},
      {"short ftyp", cat({box("ftyp", Buf{'i', 's'}), moov}), "truncated data while reading ftyp"},
      {"large ftyp", cat({box("ftyp", Buf(65537, 'a')), moov}), "size limit exceeded: header box"},
      {"short trex", cat({ftyp("isom"), box("moov", box("mvex", box("trex", Buf(20, 0))))}), "truncated data while reading trex"},
      {"bad child in moov", cat({ftyp("isom"), box("moov", Buf{0, 0, 0, 99, 't', 'r', 'a', 'k'})}),
       "invalid data: box 'trak' size 99 exceeds its container (8 bytes left)"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.bytes), c.error) << c.name;
}

TEST(Demux, FileTypeBrands) {
  const Buf moov = box("moov", mvhd(1000, 0));
  Buf qt_compat;
  put_cc(qt_compat, "isom");
  put_u32(qt_compat, 1);
  put_cc(qt_compat, "qt  ");
  struct Case {
    const char* name;
    Buf bytes;
    bool quicktime;
    std::uint32_t minor;
    std::size_t brands;
  };
  // The major brand decides, so "qt  " among the compatible brands is not enough, while a file
  // without ftyp counts as QuickTime. A minor version cut to two bytes reads as 0. The 14-byte
  // body is 4 + 4 + 4 plus two leftover bytes that make no brand.
  const Case cases[] = {
      {"no ftyp", moov, true, 0, 0},
      {"isom with qt compatible", cat({box("ftyp", qt_compat), moov}), false, 1, 1},
      {"qt major", cat({ftyp("qt  "), moov}), true, 0x200, 1},
      {"6-byte body", cat({box("ftyp", Buf{'i', 's', 'o', 'm', 0, 1}), moov}), false, 0, 0},
      {"14-byte body", cat({box("ftyp", Buf{'i', 's', 'o', 'm', 0, 0, 0, 3, 'm', 'p', '4', '2', 9, 9}), moov}), false, 3, 1},
  };
  for (const Case& c : cases) {
    auto f = open(c.bytes);
    ASSERT_TRUE(f) << c.name << ": " << f.error().to_string();
    EXPECT_EQ(f->quicktime, c.quicktime) << c.name;
    EXPECT_EQ(f->minor_version, c.minor) << c.name;
    EXPECT_EQ(f->compatible_brands.size(), c.brands) << c.name;
  }
  EXPECT_EQ(open(moov)->major_brand, FourCc());
}

TEST(Demux, TrackHeadersLanguagesAndNames) {
  struct Lang {
    std::uint16_t field;
    const char* text;
  };
  // Three letters of five bits each, counted from 1 for a: 0x15C7 holds 5, 14 and 7, which is
  // "eng". Small values are old language numbers instead; 0 stands for English and 1 falls back to
  // "und", as does a field with all letter bits set.
  for (const Lang l : {Lang{0x15C7, "eng"}, Lang{0, "eng"}, Lang{1, "und"}, Lang{0x55C4, "und"}, Lang{0x7C00 | 0x3FF, "und"},
                       Lang{(6 << 10) | (18 << 5) | 1, "fra"}}) {
    EXPECT_EQ(dm::language_of(l.field), l.text) << l.field;
  }
  struct Name {
    const char* label;
    Buf tail;  // the hdlr body from byte 24 on
    std::string name;
  };
  // A name may be counted or end with a zero byte. The 5 matches the five letters after it, while
  // 'S' taken as a count would be 83, more than the bytes left, so the text runs up to the zero
  // and the x is dropped.
  const Name names[] = {
      {"exactly 24 bytes", {}, ""},
      {"counted empty", {0}, ""},
      {"counted five", {5, 'V', 'i', 'd', 'e', 'o'}, "Video"},
      {"C string", {'S', 'o', 'u', 'n', 'd', 0, 'x'}, "Sound"},
  };
  for (const Name& n : names) {
    // The handler type sits at byte 8 and twelve reserved bytes follow it, so the name starts at
    // byte 24.
    Buf body(8, 0);
    put_cc(body, "vide");
    body.resize(24, 0);
    put(body, n.tail);
    const Buf file = box("moov", cat({mvhd(1000, 0), box("trak", box("mdia", box("hdlr", body)))}));
    auto f = open(file);
    ASSERT_TRUE(f) << n.label;
    EXPECT_EQ(f->tracks[0].handler_name, n.name) << n.label;
    EXPECT_EQ(f->tracks[0].kind, dm::TrackKind::Video);
    EXPECT_TRUE(f->tracks[0].enabled);  // no tkhd
  }
}

TEST(Demux, EditOffsets) {
  struct Case {
    std::vector<dm::EditEntry> edits;
    std::uint32_t movie, track;
    std::int64_t offset;
  };
  // Leading empty edits delay the track and the first real media time is subtracted: 1000 movie
  // units become 90000 track units, minus 200 gives 89800. Without a movie timescale the delay
  // cannot be converted and counts as 0. An empty edit with nothing after it has no effect, and
  // edits after the first real one are ignored.
  const Case cases[] = {
      {{{1000, -1, 0x10000}, {5000, 200, 0x10000}}, 1000, 90000, 89800},
      {{{5000, 0, 0x10000}}, 1000, 90000, 0},
      {{{1000, -1, 0x10000}}, 1000, 90000, 0},
      {{{1000, -1, 0x10000}, {5000, 200, 0x10000}}, 0, 90000, -200},
      {{{5000, 1024, 0x10000}, {5000, 0, 0x10000}}, 1000, 44100, -1024},
  };
  for (const Case& c : cases) EXPECT_EQ(dm::edit_offset_of(c.edits, c.movie, c.track), c.offset);

  // "mvhd" after the tracks still gives the movie timescale; a 32-bit media
  // time of all ones is an empty edit.
  Buf elst;
  put_u32(elst, 2);
  for (std::uint32_t w : {1000u, 0xFFFFFFFFu, 0x10000u, 5000u, 200u, 0x10000u}) put_u32(elst, w);
  const Buf edts = box("edts", full_box("elst", 0, 0, elst));
  const Buf file = cat({ftyp("isom"), box("moov", cat({trak(1, "vide", "jpeg", kVideo, 1, 10, 0, edts), mvhd(1000, 0)}))});
  auto f = open(file);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->tracks[0].edit_list.size(), 2u);
  EXPECT_EQ(f->tracks[0].edit_offset, 1000 - 200);  // media timescale 1000
  Buf short_elst;
  // Three entries of 12 bytes are announced and only 4 bytes follow.
  put_u32(short_elst, 3);
  put_u32(short_elst, 0);
  const Buf bad = cat({ftyp("isom"), box("moov", cat({mvhd(1000, 0), trak(1, "vide", "jpeg", kVideo, 1, 10, 0,
                                                                          box("edts", full_box("elst", 0, 0, short_elst)))}))});
  EXPECT_EQ(error_of(bad), "truncated data while reading elst");
}

TEST(Demux, SamplesReadAndRefused) {
  // Built once just to learn its size, because the sample offset is stored inside moov, ahead of
  // the data it points to. The result holds as long as trak takes the same number of bytes in both
  // builds, whatever the sample count and offset.
  Buf file = cat({ftyp("isom"), box("moov", cat({mvhd(1000, 0), trak(1, "vide", "jpeg", kVideo, 2, 4, 0)}))});
  // The extra 8 skips the mdat header.
  const std::uint32_t data_at = static_cast<std::uint32_t>(file.size() + 8);
  file = cat({ftyp("isom"), box("moov", cat({mvhd(1000, 0), trak(1, "vide", "jpeg", kVideo, 3, 4, data_at)})),
              box("mdat", Buf{1, 2, 3, 4, 5, 6, 7, 8})});
  const MemorySource source(file);
  auto f = dm::open(source);
  ASSERT_TRUE(f) << f.error().to_string();
  EXPECT_EQ(*f->read_sample(source, 0, 1), (Buf{5, 6, 7, 8}));
  // Sample 2 would cover bytes 8 to 12 of an 8-byte mdat. It is listed in the table, so opening
  // succeeds and the failure comes with the read.
  EXPECT_EQ(f->read_sample(source, 0, 2).error().to_string(), "truncated data while reading sample data");
  EXPECT_EQ(f->read_sample(source, 1, 0).error().to_string(), "track index 1 out of range");
  EXPECT_EQ(f->read_sample(source, 0, 3).error().to_string(), "sample index 3 out of range");
}

TEST(Demux, FragmentsMergeIntoTheFirstTrackOfAnId) {
  // The run carries just a count of 2 and no per-sample fields, so duration and size have to come
  // from the trex defaults.
  Buf trun;
  put_u32(trun, 2);
  Buf tfhd;
  put_u32(tfhd, 1);
  const Buf moof = box("moof", box("traf", cat({full_box("tfhd", 0, 0x020000, tfhd), full_box("trun", 0, 0, trun)})));
  Buf trex;
  put_u32(trex, 0);
  // After version and flags: track 1, description 1, duration 250, size 10, flags 0.
  for (std::uint32_t w : {1u, 1u, 250u, 10u, 0u}) put_u32(trex, w);
  for (bool with_mvex : {true, false}) {
    const Buf moov = box("moov", cat({mvhd(1000, 0), trak(1, "vide", "jpeg", kVideo, 0, 10, 0),
                                      trak(1, "vide", "jpeg", kVideo, 0, 10, 0),
                                      with_mvex ? box("mvex", box("trex", trex)) : Buf{}}));
    // The same fragment twice gives 2 + 2 samples, and the second one has to continue the times of
    // the first.
    auto f = open(cat({ftyp("isom"), moov, moof, moof}));
    ASSERT_TRUE(f) << f.error().to_string();
    EXPECT_EQ(f->fragment_count, 2u);
    EXPECT_EQ(f->tracks[0].samples.size(), 4u);
    // Both tracks have id 1; the samples go to the first and the second stays empty.
    EXPECT_TRUE(f->tracks[1].samples.empty());
    if (with_mvex) {
      // Three samples of 250 come before the last one.
      EXPECT_EQ(f->tracks[0].samples[3].dts, 750);
      EXPECT_EQ(f->duration, 1000u);  // 4 × 250 at the same timescale
      EXPECT_EQ(f->tracks[0].media_duration, 1000u);
    } else {
      EXPECT_EQ(f->duration, 0u);
      EXPECT_EQ(f->tracks[0].samples[3].dts, 0);  // no trex: zero durations
    }
  }
}

TEST(Demux, MpegAudioLayersAndTimecodeStart) {
  const Buf sound = audio_entry(0, 2, 16, 44100);
  Buf head = cat({ftyp("isom")});
  const auto build = [&](std::string_view code, std::uint32_t n, std::uint32_t offset) {
    return cat({head, box("moov", cat({mvhd(1000, 0), trak(1, "soun", code, sound, n, 4, offset)})),
                box("mdat", Buf{0xFF, 0xFD, 0x90, 0x00})});
  };
  // A first build with offset 0 measures the layout. The four mdat bytes are the last of the file,
  // so they start at size minus 4, and the real offset does not change the length.
  Buf probe_file = build(".mp3", 1, 0);
  const std::uint32_t at = static_cast<std::uint32_t>(probe_file.size() - 4);
  struct Case {
    const char* name;
    Buf file;
    davud_media::id::CodecId layer;
  };
  // The layer bits of 0xFF 0xFD say layer II, so the frame overrules the code .mp3. With no sample
  // to look at, the code alone decides.
  const Case cases[] = {
      {".mp3 with layer II frames", build(".mp3", 1, at), davud_media::id::CodecId::Mp2},
      {".mp2 without samples", build(".mp2", 0, at), davud_media::id::CodecId::Mp2},
      {".mp3 without samples", build(".mp3", 0, at), davud_media::id::CodecId::Mp3},
  };
  for (const Case& c : cases) {
    auto f = open(c.file);
    ASSERT_TRUE(f) << c.name;
    // One codec is kept for each sample entry, and the frame probe has to update it there.
    ASSERT_EQ(f->tracks[0].entry_codecs.size(), 1u);
    EXPECT_EQ(f->tracks[0].entry_codecs[0], c.layer) << c.name;
  }
}
