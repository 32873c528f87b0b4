// Sample tables, fragments, metadata and the demuxed records, from small
// hand-made boxes.

#include <gtest/gtest.h>

#include "bytes_util.h"
#include "davud/media/isobmff/demux.h"

namespace dm = davud_media::isobmff::demux;
namespace cd = davud_media::isobmff::codec;
using davud_media::isobmff::bytes::FourCc;
using namespace media_test;

namespace tables_test_detail {

// Builds ISO BMFF boxes in memory from lists of integers, runs them through the demuxer's parsers
// and compares the resulting samples, metadata, budgets and exact error texts. Sample table tests
// join child boxes into an stbl body and go through parse, while fragment tests feed moof bodies
// to a Fragments object whose track, decode time and budget carry over from one add to the next.
// Metadata tests call the udta and meta parsers directly with a byte allowance that those calls
// reduce. The last test skips box parsing and checks the track indexes and the sample budget on
// their own.
Buf table(std::string_view type, std::initializer_list<std::uint32_t> words, std::uint8_t version = 0) {
  Buf body;
  for (std::uint32_t w : words) put_u32(body, w);
  return full_box(type, version, 0, body);
}

// Writes the entry count from the list itself, so it matches the offsets. Boxes made with table
// need their count spelled out among the words, which lets a test state a wrong one.
Buf stco(std::initializer_list<std::uint32_t> offsets) {
  Buf body;
  put_u32(body, offsets.size());
  for (auto o : offsets) put_u32(body, o);
  return full_box("stco", 0, 0, body);
}

// Outcome of one parse call. An empty error means success; the track and budget are kept in either
// case, so a test can also look at what a failed parse left behind.
struct Parsed {
  std::string error;
  dm::Track track;
  dm::SampleBudget budget;
};

// Runs parse_stbl on the joined child boxes. The budget is made from the same file_len that the
// parser gets, so a small file_len tightens both limits at once. A caller that needs sample
// entries or another handler passes its own track.
Parsed parse(const Buf& stbl, std::uint64_t file_len = 1 << 20, dm::Track track = {}) {
  Parsed p;
  p.track = std::move(track);
  // A track without a handler type is treated as video; the PCM test sets "soun" beforehand and
  // keeps it.
  if (p.track.handler_type == FourCc()) p.track.handler_type = FourCc("vide");
  p.budget = dm::SampleBudget::make(file_len);
  auto r = dm::parse_stbl(stbl, p.track, false, file_len, p.budget);
  if (!r) p.error = r.error().to_string();
  return p;
}

// Collects one value per sample, in sample order. The getter is a plain function pointer, so the
// lambdas passed in must capture nothing and must spell out the std::uint64_t return type: a
// lambda returning bool or a signed type would not convert.
std::vector<std::uint64_t> field(const dm::Track& t, std::uint64_t (*get)(const dm::Sample&)) {
  std::vector<std::uint64_t> out;
  for (const auto& s : t.samples) out.push_back(get(s));
  return out;
}

}  // namespace tables_test_detail
using namespace tables_test_detail;

TEST(SampleTables, CasesFromSmallTables) {
  // The leading 0 means no constant size, so three sizes follow the count of 3. With a nonzero
  // first word, as in later tests, that word is the size of every sample and no list follows.
  const Buf stsz3 = table("stsz", {0, 3, 10, 20, 30});
  // One entry: from chunk 1 on, three samples per chunk, using description 1. A single chunk
  // offset is therefore enough for all of stsz3.
  const Buf stsc1 = table("stsc", {1, 1, 3, 1});
  struct Case {
    const char* name;
    Buf stbl;
    std::string error;
    std::vector<std::uint64_t> sync;  // 1 per sync sample
  };
  // An absent stss and an empty one mean opposite things: all samples sync, or none. The numbers
  // in stss count from 1 and may be out of order, so {3, 1} marks the first and last of three
  // samples. In "stz2 short" three 8-bit sizes are declared but only two bytes follow.
  const Case cases[] = {
      {"no stsz: no samples", cat({stsc1, stco({100})}), "", {}},
      {"no stss: all sync", cat({stsz3, stsc1, stco({100})}), "", {1, 1, 1}},
      {"empty stss: none sync", cat({stsz3, stsc1, stco({100}), table("stss", {0})}), "", {0, 0, 0}},
      {"stss 3, 1", cat({stsz3, stsc1, stco({100}), table("stss", {2, 3, 1})}), "", {1, 0, 1}},
      {"first_chunk 1 and 1", cat({stsz3, table("stsc", {2, 1, 1, 1, 1, 2, 1}), stco({100})}),
       "invalid data: stsc first_chunk values are not increasing from 1", {}},
      {"first_chunk 0", cat({stsz3, table("stsc", {1, 0, 3, 1}), stco({100})}),
       "invalid data: stsc first_chunk values are not increasing from 1", {}},
      {"stsc count past body", cat({stsz3, table("stsc", {2, 1, 3, 1}), stco({100})}),
       "truncated data while reading stbl child", {}},
      {"stz2 field 12", cat({full_box("stz2", 0, 0, Buf{0, 0, 0, 12, 0, 0, 0, 2, 0x12, 0x34}), stsc1, stco({1})}),
       "invalid data: stz2 field size 12", {}},
      {"stz2 short", cat({full_box("stz2", 0, 0, Buf{0, 0, 0, 8, 0, 0, 0, 3, 1, 2}), stsc1, stco({1})}),
       "truncated data while reading stz2", {}},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.stbl);
    EXPECT_EQ(p.error, c.error) << c.name;
    // Rows that expect an error leave the sync list empty, so their samples are not compared.
    if (!c.error.empty()) continue;
    EXPECT_EQ(field(p.track, [](const dm::Sample& s) -> std::uint64_t { return s.sync; }), c.sync) << c.name;
  }
}

// With two samples per chunk, chunk 1 places sizes 10 and 20 at 100 and 110, and chunk 2 places 30
// and 40 at 500 and 530. The stts entries are (2, 100), (0, 7) and (1, 50): the entry with count 0
// adds nothing, and the fourth sample, which no entry covers, gets duration 0 but still starts at
// 250.
TEST(SampleTables, TimesOffsetsAndChunks) {
  // Two chunks; the first stsc entry starts at chunk 2 but still covers chunk 1.
  const Buf stbl = cat({table("stsz", {0, 4, 10, 20, 30, 40}), table("stsc", {1, 2, 2, 1}), stco({100, 500}),
                        table("stts", {3, 2, 100, 0, 7, 1, 50}), table("ctts", {1, 4, 0xFFFFFFFF})});
  const Parsed p = parse(stbl);
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(field(p.track, [](const dm::Sample& s) -> std::uint64_t { return s.offset; }),
            (std::vector<std::uint64_t>{100, 110, 500, 530}));
  EXPECT_EQ(field(p.track, [](const dm::Sample& s) -> std::uint64_t { return s.duration; }),
            (std::vector<std::uint64_t>{100, 100, 50, 0}));
  EXPECT_EQ(field(p.track, [](const dm::Sample& s) -> std::uint64_t { return static_cast<std::uint64_t>(s.dts); }),
            (std::vector<std::uint64_t>{0, 100, 200, 250}));
  EXPECT_EQ(p.track.samples[0].cts, -1);  // an offset of all ones is -1
  EXPECT_EQ(p.track.samples[0].description_index, 1u);
}

// The number of samples made is the smallest of what stsz declares, what the chunks can hold and,
// for a constant size, what fits in the file.
TEST(SampleTables, CountsLimitedByChunksFileAndBudget) {
  struct Case {
    const char* name;
    Buf stbl;
    std::uint64_t file_len;
    std::size_t samples;
    std::string error;
  };
  // Two chunks of 5 hold 10 samples although 12 are declared; two chunks of 10 stop at the
  // declared 12. A billion 4-byte samples in a 1000-byte file shrink to 1000 / 4 = 250. In the
  // last row the file could hold all 2000000 one-byte samples, but the budget for that length is
  // 1048576, so the parse fails instead of being shortened.
  const Case cases[] = {
      {"chunks hold 10 of 12", cat({table("stsz", {5, 12}), table("stsc", {1, 1, 5, 1}), stco({0, 100})}), 1000, 10, ""},
      {"chunks hold 20, 12 made", cat({table("stsz", {5, 12}), table("stsc", {1, 1, 10, 1}), stco({0, 100})}), 1000, 12, ""},
      {"constant size limited by file", cat({table("stsz", {4, 1000000000}), table("stsc", {1, 1, 0xFFFFFFFF, 1}), stco({0})}),
       1000, 250, ""},
      {"over the sample budget", cat({table("stsz", {1, 2000000}), table("stsc", {1, 1, 0xFFFFFFFF, 1}), stco({0})}),
       2000000, 0, "size limit exceeded: sample count"},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.stbl, c.file_len);
    EXPECT_EQ(p.error, c.error) << c.name;
    EXPECT_EQ(p.track.samples.size(), c.samples) << c.name;
  }
  // Two 4-bit sizes share a byte, high half first: 0x12 0x34 gives 1, 2, 3, 4.
  const Parsed stz2 = parse(cat({full_box("stz2", 0, 0, Buf{0, 0, 0, 4, 0, 0, 0, 4, 0x12, 0x34}),
                                 table("stsc", {1, 1, 4, 1}), stco({0})}));
  EXPECT_EQ(field(stz2.track, [](const dm::Sample& s) -> std::uint64_t { return s.size; }),
            (std::vector<std::uint64_t>{1, 2, 3, 4}));
  // Ten samples of 4 bytes take 40 from the 1000 bytes of the budget and 10 from its sample count.
  const Parsed budget = parse(cat({table("stsz", {4, 10}), table("stsc", {1, 1, 10, 1}), stco({0})}), 1000);
  EXPECT_EQ(budget.budget.bytes_left, 960u);
  EXPECT_EQ(budget.budget.samples_left, 1048576u - 10);
}

// No stsz is present, so there are no samples; groups and dependency bytes are still stored on the
// track. Of two equal sbgp boxes the first gets the sgpd descriptions and the second stays
// without.
TEST(SampleTables, GroupsAndDescriptions) {
  Buf sgpd0;  // version 0: one description of every byte after the count
  put_cc(sgpd0, "roll");
  put_u32(sgpd0, 2);
  put_u16(sgpd0, 0xFFFF);
  put_u16(sgpd0, 0xFFFE);
  Buf sbgp;
  put_cc(sbgp, "roll");
  put_u32(sbgp, 1);
  put_u32(sbgp, 5);
  put_u32(sbgp, 1);
  const Parsed p = parse(cat({full_box("sbgp", 0, 0, sbgp), full_box("sbgp", 0, 0, sbgp), full_box("sgpd", 0, 0, sgpd0),
                              full_box("sdtp", 0, 0, Buf{0x20, 0x10})}));
  ASSERT_EQ(p.error, "");
  // Must stop the test on failure, since the lines below index both groups.
  ASSERT_EQ(p.track.sample_groups.size(), 2u);
  EXPECT_EQ(p.track.sample_groups[0].descriptions, (std::vector<Buf>{{0xFF, 0xFF, 0xFF, 0xFE}}));
  EXPECT_TRUE(p.track.sample_groups[1].descriptions.empty());
  EXPECT_EQ(p.track.sample_groups[0].entries, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{5, 1}}));
  EXPECT_EQ(p.track.sample_dependencies, (Buf{0x20, 0x10}));
}

// Each table describes one chunk of 4-byte frames (2 channels of 16 bits) at offset 64. The long
// one holds 40000000 bytes and is cut at 16777216, leaving a last piece of 6445568; the short one
// stays a single sample of 4000 bytes.
TEST(SampleTables, PcmChunksAreCutIntoPieces) {
  dm::Track audio;
  audio.handler_type = FourCc("soun");
  cd::SampleEntry entry;
  entry.fourcc = FourCc("sowt");
  entry.audio = cd::AudioInfo{};
  entry.codec = cd::PcmConfig{48000, 2, 16, false, false, true};
  audio.sample_entries.push_back(entry);
  struct Case {
    std::uint32_t frames;
    std::vector<std::uint64_t> sizes;
    std::uint64_t bytes_charged;
  };
  // The byte charge in both rows equals 16777216 times the number of pieces after the first: 2 for
  // the long chunk, 0 for the short one.
  const Case cases[] = {
      {10000000, {16777216, 16777216, 6445568}, 2 * 16777216ull},
      {1000, {4000}, 0},
  };
  for (const Case& c : cases) {
    const std::uint64_t len = 100'000'000;
    const Parsed p = parse(cat({table("stsz", {4, c.frames}), table("stsc", {1, 1, c.frames, 1}), stco({64}),
                                table("stts", {1, c.frames, 1})}),
                           len, audio);
    ASSERT_EQ(p.error, "") << c.frames;
    EXPECT_TRUE(p.track.pcm_chunks);
    EXPECT_EQ(field(p.track, [](const dm::Sample& s) -> std::uint64_t { return s.size; }), c.sizes);
    EXPECT_EQ(len - p.budget.bytes_left, c.bytes_charged);
    // Only the long case has samples 1 and 2 to index. Decode times count frames, so the second
    // piece starts at 16777216 / 4 = 4194304, while offsets count bytes from the chunk's start at
    // 64.
    if (c.sizes.size() == 3) {
      EXPECT_EQ(p.track.samples[1].dts, 4194304);
      EXPECT_EQ(p.track.samples[2].offset, 64u + 2 * 16777216);
    }
  }
}

namespace tables_test_detail {

// The fields must be given in the order in which their flags call for them. Only the base data
// offset, present with flag 1 and always first, takes 64 bits; the rest take 32. Nothing ties the
// flags to the list, so a test can announce a field and leave it out.
Buf tfhd(std::uint32_t flags, std::uint32_t track_id, std::initializer_list<std::uint64_t> fields = {}) {
  Buf b;
  put_u32(b, track_id);
  bool first = true;
  for (auto f : fields) {
    if (first && (flags & 1)) {
      put_u64(b, f);
    } else {
      put_u32(b, f);
    }
    first = false;
  }
  return full_box("tfhd", 0, flags, b);
}

// The sample count n is independent of the words, so a run can claim more samples than its body
// describes.
Buf trun(std::uint8_t version, std::uint32_t flags, std::uint32_t n, std::initializer_list<std::uint32_t> words) {
  Buf b;
  put_u32(b, n);
  for (auto w : words) put_u32(b, w);
  return full_box("trun", version, flags, b);
}

// Version 1 stores the time in 64 bits, other versions in 32.
Buf tfdt(std::uint8_t version, std::uint64_t time) {
  Buf b;
  if (version == 1) {
    put_u64(b, time);
  } else {
    put_u32(b, time);
  }
  return full_box("tfdt", version, 0, b);
}

// State shared by successive moof boxes: one track with id 1 at index 0, whose trex defaults give
// each sample duration 10 and size 100. Each test block makes its own object, because samples,
// next decode times and budget accumulate across add calls.
struct Fragments {
  std::vector<dm::Track> tracks{dm::Track{}};
  std::unordered_map<std::uint32_t, std::size_t> ids{{1, 0}};
  std::unordered_map<std::uint32_t, dm::Trex> trex{{1, dm::Trex{1, 10, 100, 0}}};
  std::vector<std::int64_t> next{0};
  dm::SampleBudget budget = dm::SampleBudget::make(1 << 20);

  // The offset is the position of the moof in the file, which data offsets are relative to when
  // tfhd gives no base. Returns the error text, or an empty string on success.
  std::string add(std::uint64_t offset, const Buf& moof_body) {
    auto r = dm::parse_moof(offset, moof_body, tracks, ids, trex, next, budget);
    return r ? "" : r.error().to_string();
  }
  std::vector<std::uint64_t> offsets() const {
    std::vector<std::uint64_t> out;
    for (const auto& s : tracks[0].samples) out.push_back(s.offset);
    return out;
  }
  std::vector<std::int64_t> dts() const {
    std::vector<std::int64_t> out;
    for (const auto& s : tracks[0].samples) out.push_back(s.dts);
    return out;
  }
};

}  // namespace tables_test_detail

TEST(Fragments, BasesAndDecodeTimes) {
  {
    Fragments f;  // unknown track: skipped even with broken tfdt and trun
    // The tfdt holds a single body byte and the trun none, which would be errors in a known track.
    EXPECT_EQ(f.add(1000, box("traf", cat({tfhd(0, 9), Buf{0, 0, 0, 9, 't', 'f', 'd', 't', 0}, box("trun", {})}))), "");
    EXPECT_TRUE(f.tracks[0].samples.empty());
  }
  {
    Fragments f;  // tfdt after trun still sets the start
    EXPECT_EQ(f.add(1000, box("traf", cat({tfhd(0, 1), trun(0, 0, 2, {}), tfdt(1, 5000)}))), "");
    EXPECT_EQ(f.dts(), (std::vector<std::int64_t>{5000, 5010}));
  }
  {
    Fragments f;  // continuation, then a restart at 0; tfdt above the signed range is capped
    EXPECT_EQ(f.add(0, box("traf", cat({tfhd(0, 1), trun(0, 0, 2, {})}))), "");
    EXPECT_EQ(f.add(500, box("traf", cat({tfhd(0, 1), trun(0, 0, 1, {})}))), "");
    EXPECT_EQ(f.add(900, box("traf", cat({tfhd(0, 1), tfdt(0, 0), trun(0, 0, 1, {})}))), "");
    EXPECT_EQ(f.add(950, box("traf", cat({tfhd(0, 1), tfdt(1, 1ull << 63), trun(0, 0, 1, {})}))), "");
    // The second moof goes on at 20, where the two samples of duration 10 ended. An explicit time
    // of 0 overrides that continuation, and 2^63 becomes INT64_MAX.
    EXPECT_EQ(f.dts(), (std::vector<std::int64_t>{0, 10, 20, 0, INT64_MAX}));
  }
  {
    Fragments f;  // two trafs without explicit bases: the second follows the first's data
    const Buf traf = box("traf", cat({tfhd(0, 1), trun(0, 0, 2, {})}));
    EXPECT_EQ(f.add(1000, cat({traf, traf})), "");
    // The first traf takes two samples of 100 bytes from 1000, so the second one begins at 1200.
    EXPECT_EQ(f.offsets(), (std::vector<std::uint64_t>{1000, 1100, 1200, 1300}));
  }
  {
    Fragments f;  // default-base-is-moof: both relative to the moof, data offset -8
    // 0xFFFFFFF8 is read as the signed offset -8, so each traf starts at 1000 - 8 = 992 and the
    // first one's data does not move the second.
    const Buf traf = box("traf", cat({tfhd(0x020000, 1), trun(0, 0x1, 1, {0xFFFFFFF8})}));
    EXPECT_EQ(f.add(1000, cat({traf, traf})), "");
    EXPECT_EQ(f.offsets(), (std::vector<std::uint64_t>{992, 992}));
  }
  {
    Fragments f;  // explicit base data offset and defaults from tfhd
    EXPECT_EQ(f.add(1000, box("traf", cat({tfhd(0x1 | 0x10, 1, {7000, 55}), trun(0, 0, 2, {})}))), "");
    EXPECT_EQ(f.offsets(), (std::vector<std::uint64_t>{7000, 7055}));
  }
}

TEST(Fragments, SampleFieldsFlagsAndLimits) {
  {
    Fragments f;  // composition offset: version 0 unsigned, version 1 signed
    EXPECT_EQ(f.add(0, box("traf", cat({tfhd(0, 1), trun(0, 0x800, 1, {0xFFFFFFFF}), trun(1, 0x800, 1, {0xFFFFFFFF})}))), "");
    EXPECT_EQ(f.tracks[0].samples[0].cts - f.tracks[0].samples[0].dts, 4294967295);
    EXPECT_EQ(f.tracks[0].samples[1].cts - f.tracks[0].samples[1].dts, -1);
  }
  {
    Fragments f;  // first-sample flags win over per-sample flags for sample 0 only
    // The first word holds the first-sample flags; the other three are the flags of samples 0, 1
    // and 2. The bit 0x10000 marks a sample as not sync, so sample 0 would not be sync by its own
    // word.
    EXPECT_EQ(f.add(0, box("traf", cat({tfhd(0, 1), trun(0, 0x4 | 0x400, 3, {0x2000000, 0x10000, 0x10000, 0})}))), "");
    const auto& s = f.tracks[0].samples;
    EXPECT_EQ((std::vector<bool>{s[0].sync, s[1].sync, s[2].sync}), (std::vector<bool>{true, false, true}));
  }
  {
    // Charging at least one byte per sample keeps a large count of empty samples from being free.
    Fragments f;  // no per-sample fields, default size 0: ten empty samples charge ten bytes
    f.trex[1].default_size = 0;
    const auto before = f.budget.bytes_left;
    EXPECT_EQ(f.add(0, box("traf", cat({tfhd(0, 1), trun(0, 0, 10, {})}))), "");
    EXPECT_EQ(before - f.budget.bytes_left, 10u);
    EXPECT_EQ(f.offsets(), std::vector<std::uint64_t>(10, 0));
  }
  struct Case {
    const char* name;
    Buf moof;
    std::string error;
  };
  // A million samples with a 4-byte size each cannot come from three words, so the count is
  // checked against the body. Without per-sample fields there is no body to check, and the budget
  // is the limit: 20000 samples of the default 100 bytes exceed 1048576.
  const Case cases[] = {
      {"huge count", box("traf", cat({tfhd(0, 1), trun(0, 0x200, 1000000, {1, 2, 3})})), "truncated data while reading trun"},
      {"defaults past the file", box("traf", cat({tfhd(0, 1), trun(0, 0, 20000, {})})), "size limit exceeded: trun sample count"},
      {"no tfhd", box("traf", trun(0, 0, 1, {})), "invalid data: traf without tfhd"},
      {"short tfhd", box("traf", full_box("tfhd", 0, 0, Buf{0, 0})), "truncated data while reading tfhd"},
      {"missing optional", box("traf", tfhd(0x8, 1)), "truncated data while reading tfhd"},
      {"short tfdt", box("traf", cat({tfhd(0, 1), full_box("tfdt", 1, 0, Buf(4, 0))})), "truncated data while reading tfdt"},
      {"short trun", box("traf", cat({tfhd(0, 1), box("trun", Buf(7, 0))})), "truncated data while reading trun"},
  };
  for (const Case& c : cases) {
    Fragments f;
    f.budget = dm::SampleBudget::make(1 << 20);
    EXPECT_EQ(f.add(0, c.moof), c.error) << c.name;
  }
}

TEST(Metadata, UserDataAndItemLists) {
  // The length is given apart from the text so that it can overstate it; the second item below
  // claims 9 bytes, has 5 and is dropped.
  const auto udta_item = [](std::uint16_t length, std::string_view text) {
    Buf b;
    put_u16(b, length);
    put_u16(b, 0x55C4);
    put_cc(b, text);
    Buf out;
    put_u32(out, 8 + b.size());
    put(out, Buf{0xA9, 'n', 'a', 'm'});
    put(out, b);
    return out;
  };
  {
    dm::Metadata m;
    std::uint64_t allowance = dm::metadata_allowance;
    dm::parse_udta(cat({udta_item(5, "Hello"), udta_item(9, "Hello")}), m, allowance);
    ASSERT_EQ(m.items.size(), 1u);
    EXPECT_EQ(m.items[0], (std::pair<std::string, std::string>{"\u00A9nam", "Hello"}));
    EXPECT_EQ(dm::metadata_allowance - allowance, 74u);
  }
  const auto data_box = [](std::uint32_t type, std::string_view text) {
    Buf b;
    put_u32(b, type);
    put_u32(b, 0);
    put_cc(b, text);
    return box("data", b);
  };
  // After a zero word and the count, each entry has its size, 8 header bytes included, a namespace
  // and the key name.
  Buf keys;
  put_u32(keys, 0);
  put_u32(keys, 2);
  for (std::string_view k : {"com.apple.quicktime.make", "com.apple.quicktime.model"}) {
    put_u32(keys, 8 + k.size());
    put_cc(keys, "mdta");
    put_cc(keys, k);
  }
  // The item's type field holds a key number counted from 1, here the second key. The size adds
  // the item's header, the data box's header and 9 payload bytes: two words and one character.
  Buf item2;
  put_u32(item2, 8 + 8 + 9);
  put_u32(item2, 2);
  put(item2, data_box(1, "X"));
  Buf item3;
  put_u32(item3, 8 + 8 + 9);
  put_u32(item3, 3);
  put(item3, data_box(1, "Y"));
  // The day item yields nothing because its first data box is not text, even though a text one
  // follows. In desc the invalid byte 0xFF turns into U+FFFD and the rest of the text survives.
  const Buf ilst = box("ilst", cat({item2, item3, box("\xA9" "day", cat({data_box(13, "img"), data_box(1, "2024")})),
                                    box("desc", data_box(1, "ok \xFF!"))}));
  const Buf hdlr = full_box("hdlr", 0, 0, Buf(21, 0));
  struct Case {
    const char* name;
    Buf body;
  };
  // The child boxes may start at once or after four bytes of version and flags; both forms must
  // give the same items.
  const Case layouts[] = {
      {"with version and flags", cat({Buf{0, 0, 0, 0}, hdlr, box("keys", keys), ilst})},
      {"QuickTime form", cat({hdlr, box("keys", keys), ilst})},
  };
  for (const Case& c : layouts) {
    dm::Metadata m;
    std::uint64_t allowance = dm::metadata_allowance;
    dm::parse_meta(c.body, m, allowance);
    const std::vector<std::pair<std::string, std::string>> expect{
        {"com.apple.quicktime.model", "X"}, {"????", "Y"}, {"desc", "ok \uFFFD!"}};
    EXPECT_EQ(m.items, expect) << c.name;
  }
  {
    dm::Metadata m;
    // "Hello" leaves 926, too little for the 2000-byte text. That item is skipped without a charge
    // and does not end the parsing, so "Small" still costs its 74.
    std::uint64_t allowance = 1000;
    dm::parse_udta(cat({udta_item(5, "Hello")}), m, allowance);
    Buf big;
    put_u32(big, 8 + 4 + 2000);
    put(big, Buf{0xA9, 'c', 'm', 't'});
    put_u16(big, 2000);
    put_u16(big, 0);
    big.resize(big.size() + 2000, 'a');
    dm::parse_udta(cat({big, udta_item(5, "Small")}), m, allowance);
    EXPECT_EQ(m.items.size(), 2u);  // the large one is dropped, the small one still fits
    EXPECT_EQ(allowance, 1000u - 74 - 74);
  }
}

TEST(Records, IndexesAndBudget) {
  dm::Track t;
  for (std::int64_t cts : {0, 3000, 1000, 2000, 1000}) t.samples.push_back(dm::Sample{0, 0, cts, 1, 1, 1, false});
  t.samples[0].sync = true;
  t.finish_indexes();
  // Indexes sorted by composition time. Samples 2 and 4 share time 1000 and keep their decode
  // order.
  EXPECT_EQ(t.presentation_order, (std::vector<std::uint32_t>{0, 2, 4, 3, 1}));
  // Replaces the list after finish_indexes, so the lookups below rest on these values and not on
  // the five samples.
  t.sync_samples = {0, 30, 60};
  struct Case {
    std::uint32_t index, sync;
  };
  // The lookup includes the sample itself: 30 gives 30, while 29 falls back to 0. An index past
  // the last sync sample gives that last one, and an empty list gives 0.
  for (const Case c : {Case{29, 0}, Case{30, 30}, Case{1000, 60}}) EXPECT_EQ(t.sync_sample_before(c.index), c.sync);
  t.sync_samples.clear();
  EXPECT_EQ(t.sync_sample_before(5), 0u);

  struct Budget {
    std::uint64_t len, samples;
  };
  // The expected values fit a quarter of the file length held between 1048576 and 67108864: 1 MiB
  // is raised to the lower bound, 1 GiB is cut to the upper one, and 100 MiB gives 26214400.
  for (const Budget b : {Budget{1 << 20, 1048576}, Budget{1ull << 30, 67108864}, Budget{100ull << 20, 26214400}}) {
    EXPECT_EQ(dm::SampleBudget::make(b.len).samples_left, b.samples);
  }
  auto budget = dm::SampleBudget::make(0);
  // One more than the minimum is refused as a whole, and the failed call leaves the budget
  // unchanged.
  EXPECT_EQ(budget.take(1048577).error().to_string(), "size limit exceeded: sample count");
  EXPECT_EQ(budget.samples_left, 1048576u);
}
