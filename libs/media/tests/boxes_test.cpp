/*
 * Checks box iteration, lookup by type, the field reader and the error texts against byte buffers
 * built in memory. walk drains an iterator into one string per step, so a case compares the whole
 * sequence, errors included. Fixtures either come from box, which computes the size, or write the
 * size by hand when a case needs a wrong or unusual one. Reader cases depend on order, because
 * each read continues where the last successful one stopped.
 */
#include <gtest/gtest.h>

#include <unordered_map>

#include "bytes_util.h"
#include "davud/media/isobmff/boxes.h"

namespace bx = davud_media::isobmff::boxes;
using davud_media::isobmff::bytes::FourCc;
using namespace media_test;

namespace boxes_test_detail {

// Iterates a view to the end: "type:body-length" per box, "!error" for an error.
std::vector<std::string> walk(const Buf& view) {
  std::vector<std::string> out;
  bx::BoxIter iter(view);
  // next gives an optional around a result: empty means the end, an error is still an item. The
  // loop goes on after an error, so a case ending in one error string also proves that the
  // iterator stops there.
  while (auto item = iter.next()) {
    if (!*item) {
      std::string text = "!";
      text += item->error().to_string();
      out.push_back(std::move(text));
    } else {
      out.push_back((*item)->fourcc.to_string_lossy() + ":" + std::to_string((*item)->body.size()) +
                    ((*item)->to_end ? ":end" : ""));
    }
  }
  return out;
}

// The sizes are written as passed and not derived from body, so a case can announce a wrong one.
// The header takes 4 + 4 + 16 = 24 bytes, or 32 with the 64-bit size.
Buf uuid_box(std::uint32_t size32, std::optional<std::uint64_t> size64, std::size_t body) {
  Buf b;
  put_u32(b, size32);
  put_cc(b, "uuid");
  if (size64) put_u64(b, *size64);
  for (int i = 0; i < 16; ++i) put_u8(b, i);
  b.resize(b.size() + body, 0xEE);
  return b;
}

}  // namespace boxes_test_detail
using namespace boxes_test_detail;

TEST(Boxes, IterationCases) {
  Buf large;  // size 1 with a 64-bit size of 16: empty body
  put_u32(large, 1);
  put_cc(large, "free");
  put_u64(large, 16);
  Buf to_end;  // size 0 runs to the end
  put_u32(to_end, 0);
  put_cc(to_end, "mdat");
  // These four bytes become the body, hence "mdat:4:end" below.
  put_u32(to_end, 0xABCDEF01);

  struct Case {
    const char* name;
    Buf view;
    std::vector<std::string> expect;
  };
  // uuid_box(1, 40, 8) is consistent: 32 header bytes plus 8 of body make 40. Zero bytes too few
  // for a header count as padding, while the four-byte tail ending in 9 is an error. In "child too
  // large" the 16 bytes left are the 8 of the trak header and the 8 of the empty udta.
  const Case cases[] = {
      {"two boxes", cat({box("ftyp", Buf(4, 1)), box("moov", {})}), {"ftyp:4", "moov:0"}},
      {"64-bit size", large, {"free:0"}},
      {"size zero", cat({box("ftyp", {}), to_end}), {"ftyp:0", "mdat:4:end"}},
      {"uuid 24", uuid_box(24, {}, 0), {"uuid:0"}},
      {"uuid 64-bit", uuid_box(1, 40, 8), {"uuid:8"}},
      {"uuid 23", uuid_box(23, {}, 0), {"!invalid data: box 'uuid' size 23 smaller than its header"}},
      {"zero tail 1", cat({box("free", {}), Buf(1, 0)}), {"free:0"}},
      {"zero tail 7", cat({box("free", {}), Buf(7, 0)}), {"free:0"}},
      {"nonzero tail", cat({box("free", {}), Buf{0, 0, 0, 9}}), {"free:0", "!truncated data while reading box header"}},
      {"child too large",
       cat({box("free", {}), Buf{0, 0, 0, 100, 't', 'r', 'a', 'k'}, box("udta", {})}),
       {"free:0", "!invalid data: box 'trak' size 100 exceeds its container (16 bytes left)"}},
      {"size below header", Buf{0, 0, 0, 7, 'a', 'b', 'c', 'd'},
       {"!invalid data: box 'abcd' size 7 smaller than its header"}},
      {"64-bit size cut", Buf{0, 0, 0, 1, 'f', 'r', 'e', 'e', 0, 0, 0, 0},
       {"!truncated data while reading box header"}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(walk(c.view), c.expect) << c.name;
}

TEST(Boxes, HeaderLengthsAndOffsets) {
  const Buf view = cat({box("ftyp", Buf(4, 0)), uuid_box(1, 40, 8)});
  bx::BoxIter iter(view);
  auto first = iter.next();
  auto second = iter.next();
  ASSERT_TRUE(first && *first && second && *second);
  EXPECT_EQ((*first)->header_len, 8u);
  // The ftyp box takes 8 + 4 bytes, so the second box starts at 12.
  EXPECT_EQ((*second)->offset, 12u);
  EXPECT_EQ((*second)->header_len, 32u);
  ASSERT_TRUE((*second)->user_type);
  // The user type holds 0 to 15 and the filler is 0xEE, so these two checks show that the body
  // starts right after the user type.
  EXPECT_EQ((*(*second)->user_type)[15], 15);
  EXPECT_EQ((*second)->body[0], 0xEE);
  EXPECT_FALSE(iter.next());
}

TEST(Boxes, FindStopsAtTheFirstError) {
  const Buf view = cat({box("ftyp", {}), box("moov", Buf(3, 5)), box("moov", Buf(1, 6))});
  auto moov = bx::find(view, FourCc("moov"));
  ASSERT_TRUE(moov);
  // The sizes 3 and 1 tell the two moov boxes apart: the first match wins.
  EXPECT_EQ(moov->size(), 3u);
  EXPECT_FALSE(bx::find(view, FourCc("trak")));
  // The box announcing 99 bytes ends the search, so the intact moov behind it is not reached, and
  // find reports that like a missing box.
  const Buf broken = cat({box("ftyp", {}), Buf{0, 0, 0, 99, 'x', 'x', 'x', 'x'}, box("moov", {})});
  EXPECT_FALSE(bx::find(broken, FourCc("moov")));
}

TEST(FourCcText, LossyMapping) {
  struct Case {
    std::array<std::uint8_t, 4> raw;
    std::string text;
  };
  // 0x20 and 0x7E are the ends of the printable ASCII range; 0x1F and 0x7F lie just outside and
  // turn into question marks.
  const Case cases[] = {
      {{'a', 'v', 'c', '1'}, "avc1"},
      {{0xA9, 'n', 'a', 'm'}, "\u00A9nam"},
      {{'a', 0x00, 'c', 0x7F}, "a?c?"},
      {{0x20, 0x7E, 0x1F, 0xFF}, " ~??"},
  };
  for (const Case& c : cases) EXPECT_EQ(FourCc(c.raw).to_string_lossy(), c.text);
  std::unordered_map<FourCc, int> map{{FourCc("moov"), 1}, {FourCc("trak"), 2}};
  // 0x7472616B spells "trak" with the first letter in the highest byte, so a code made from a
  // number must hash and compare like one made from text.
  EXPECT_EQ(map.at(FourCc::from_u32(0x7472616B)), 2);
}

TEST(Reader, FieldsAreBigEndianAndShortFieldsDoNotMove) {
  Buf b;
  put_u8(b, 0xFE);
  put_u16(b, 0xFFFE);
  put_u24(b, 0x123456);
  put_u32(b, 0x80000000);
  put_u64(b, 0x3FF0000000000000ull);  // 1.0
  put_u32(b, 0x01000005);            // version 1, flags 5
  put_cc(b, "stsz");
  bx::Reader r(b, "test box");
  EXPECT_EQ(*r.u8(), 0xFE);
  EXPECT_EQ(*r.i16(), -2);
  EXPECT_EQ(*r.u24(), 0x123456u);
  EXPECT_EQ(*r.i32(), INT32_MIN);
  EXPECT_EQ(*r.f64(), 1.0);
  auto fh = r.full_header();
  EXPECT_EQ(fh->version, 1);
  EXPECT_EQ(fh->flags, 5u);
  EXPECT_EQ(*r.fourcc(), FourCc("stsz"));
  const std::size_t end = r.pos();
  auto fail = r.u8();
  ASSERT_FALSE(fail);
  EXPECT_EQ(fail.error().to_string(), "truncated data while reading test box");
  // A failed read leaves the position where it was.
  EXPECT_EQ(r.pos(), end);
}

TEST(Reader, CountIsCheckedAgainstTheBytesLeft) {
  struct Case {
    std::uint32_t count;
    std::size_t entry_size;
    std::size_t body_after;
    bool ok;
  };
  // 3 entries of 4 bytes need exactly 12, so 11 bytes left are refused. A count that comes from
  // the file has to be backed by bytes before it can size a table.
  const Case cases[] = {
      {3, 4, 12, true},
      {3, 4, 11, false},
      {0, 4, 0, true},
      {0xFFFFFFFF, 8, 64, false},
      {0xFFFFFFFF, 0, 0, true},  // entries of no size fit anywhere
  };
  for (const Case& c : cases) {
    Buf b;
    put_u32(b, c.count);
    b.resize(b.size() + c.body_after);
    bx::Reader r(b, "stts");
    auto n = r.count(c.entry_size);
    EXPECT_EQ(n.has_value(), c.ok) << c.count << " x " << c.entry_size;
    if (n) {
      EXPECT_EQ(*n, c.count);
    } else {
      EXPECT_EQ(n.error().to_string(), "truncated data while reading stts");
    }
    // The count field itself is consumed even when its value is refused, unlike a field that is
    // cut short.
    EXPECT_EQ(r.pos(), 4u);
  }
}

TEST(ErrorText, EveryVariant) {
  namespace er = davud_media::isobmff::error;
  const std::pair<er::Error, std::string> cases[] = {
      {er::Error(davud_media::source::eof()), "I/O error: read past end of byte source"},
      {er::Error(er::Truncated{"stsc"}), "truncated data while reading stsc"},
      {er::invalid("bad"), "invalid data: bad"},
      {er::Error(er::Unsupported{"x"}), "unsupported: x"},
      {er::Error(er::LimitExceeded{"samples"}), "size limit exceeded: samples"},
      {er::Error(er::NoMoov{}), "no moov box found"},
      {er::Error(er::TrackIndex{3}), "track index 3 out of range"},
      {er::Error(er::SampleIndex{9}), "sample index 9 out of range"},
      {er::Error(er::Muxer{"m"}), "muxer: m"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.to_string(), text);
}
