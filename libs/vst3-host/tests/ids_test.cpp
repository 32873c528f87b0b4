/*
 * These tests pin down the text forms that leave or enter the host: class ids, error messages and
 * the fixed-size character fields of the VST3 interfaces. None of them loads a plug-in. The field
 * tests check where reading stops, how broken characters are replaced and how long text is cut.
 */
#include "davud/vst3_host/error.h"
#include "davud/vst3_host/ffi/module.h"
#include "davud/vst3_host/ffi/text.h"
#include "davud/vst3_host/ids.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace vst3_ids_test {

using davud_vst3_host::ClassId;
using davud_vst3_host::parse_id;

TEST(Vst3Ids, ClassIdTextRoundTrips) {
  const auto upper = parse_id("vst3:00112233445566778899AABBCCDDEEFF");
  const auto lower = parse_id("vst3:00112233445566778899aabbccddeeff");
  ASSERT_TRUE(upper);
  EXPECT_EQ(upper, lower);
  const ClassId expected = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                            0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ(*upper, expected);
  EXPECT_EQ(davud_vst3_host::ffi::module::hex(*upper), "00112233445566778899AABBCCDDEEFF");
  // Applying canonical_cid twice has to give back the same id, so one function serves both
  // directions.
  EXPECT_EQ(davud_vst3_host::canonical_cid(davud_vst3_host::canonical_cid(expected)), expected);
}

TEST(Vst3Ids, MalformedIdsGiveNothing) {
  // The prefix, 30 digits and the two bytes of one accented letter make 37 bytes, the length of a
  // valid id. A length check alone would let it through.
  const std::string nonascii = "vst3:00112233445566778899AABBCCDDEE\xC3\xA9";
  const std::array<std::string, 7> rejected = {
      "vst3:00112233445566778899AABBCCDDEEF",    // 31 digits
      "vst3:00112233445566778899AABBCCDDEEFF0",  // 33 digits
      "VST3:00112233445566778899AABBCCDDEEFF",   // prefix case
      "vst3:00112233445566778899AABBCCDDEEFG",   // not hexadecimal
      nonascii.substr(0, 37),
      "clap:00112233445566778899AABBCCDDEEFF",
      ""};
  for (const auto& id : rejected) EXPECT_FALSE(parse_id(id)) << id;
}

TEST(Vst3Ids, ErrorTexts) {
  using davud_vst3_host::Vst3Error;
  EXPECT_EQ(Vst3Error::load("/p/x.vst3", "no loadable binary").display(),
            "cannot load VST3 plugin /p/x.vst3: no loadable binary");
  EXPECT_EQ(Vst3Error::not_found("vst3:AB").display(), "no VST3 plugin `vst3:AB`");
  EXPECT_EQ(Vst3Error::create("vst3:AB", "failed before").display(), "cannot create VST3 plugin `vst3:AB`: failed before");
  EXPECT_EQ(Vst3Error::processing("m").display(), "VST3 processing: m");
  EXPECT_EQ(Vst3Error{Vst3Error::Unsupported{}}.display(), "VST3 plugins are not supported on this platform");
}

TEST(Vst3Text, FixedFields) {
  using namespace davud_vst3_host::ffi;
  // The text fills indexes 0 to 6, so the NUL is at 7. Reading drops the two leading spaces and
  // must not reach the z.
  std::array<char, 64> field{};
  const std::string text = "  Synth";
  std::copy(text.begin(), text.end(), field.begin());
  field[8] = 'z';  // after the NUL at 7
  EXPECT_EQ(read_c8(field), "Synth");
  // A field without any NUL is read to its end and no further.
  std::array<char, 64> full;
  full.fill('a');
  EXPECT_EQ(read_c8(full), std::string(64, 'a'));
  const std::array<char, 4> broken = {'a', '\xFF', 'b', '\0'};
  // The invalid byte becomes U+FFFD. The literal is split because b is a hexadecimal digit and
  // would otherwise be taken into the \xBD escape.
  EXPECT_EQ(read_c8(broken), "a\xEF\xBF\xBD" "b");

  std::array<char16_t, 128> units{};
  // 200 characters are cut to 127 units, so that the last of the 128 is left for the terminator.
  write_c16(std::string(200, 'x'), units);
  EXPECT_EQ(units[126], u'x');
  EXPECT_EQ(units[127], u'\0');
  EXPECT_EQ(read_c16(units), std::string(127, 'x'));
  // A high surrogate with no partner is replaced by U+FFFD, and the unit after it is still read.
  const std::array<char16_t, 3> lone = {0xD800, u'q', 0};
  EXPECT_EQ(read_c16(lone), "\xEF\xBF\xBDq");
  std::array<char16_t, 0> none{};
  write_c16("abc", none);  // writes nothing
}

}  // namespace vst3_ids_test
