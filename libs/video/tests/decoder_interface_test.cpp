/*
 * Pins the exact text of the H.264 and ProRes error values, and how the H.264 decoder settles its
 * thread count and refuses a short avcC record. No video data is decoded.
 */
#include <gtest/gtest.h>

#include "davud/video/h264/decoder.h"
#include "davud/video/prores/decode.h"
#include "davud/video/prores/header.h"

TEST(DecoderErrors, DisplayTexts) {
  namespace h = davud_video::h264;
  namespace p = davud_video::prores;
  // The text need not follow the argument order: corrupt_slice(1, 3) takes the picture first but
  // prints the slice first.
  const std::pair<std::string, std::string> cases[] = {
      {h::Error::bitstream(davud_media::bitstream::BitError::EndOfData).to_string(),
       "bitstream error: unexpected end of bitstream"},
      {h::Error::invalid("x").to_string(), "invalid bitstream: x"},
      {h::Error::unsupported("x").to_string(), "unsupported: x"},
      {h::Error::missing_parameter_set("x").to_string(), "missing parameter set: x"},
      {p::Error::invalid("x").to_string(), "invalid ProRes data: x"},
      {p::Error::unsupported("x").to_string(), "unsupported ProRes feature: x"},
      {p::Error::corrupt_slice(1, 3).to_string(), "corrupt slice 3 in picture 1"},
      {p::Error::truncated().to_string(), "truncated ProRes data"},
  };
  for (const auto& [got, expect] : cases) EXPECT_EQ(got, expect);
}

TEST(H264Decoder, ThreadCountsAndShortRecords) {
  EXPECT_EQ(davud_video::h264::decoder::Decoder::with_threads(0).threads(), 1u);
  EXPECT_EQ(davud_video::h264::decoder::Decoder::with_threads(4).threads(), 4u);
  // The default count is not fixed here, so only its range, 1 to 16, is checked.
  const davud_video::h264::decoder::Decoder automatic;
  EXPECT_GE(automatic.threads(), 1u);
  EXPECT_LE(automatic.threads(), 16u);
  auto d = davud_video::h264::decoder::Decoder::with_threads(1);
  // The low five bits of 0xE1 announce one SPS, but the record ends before its length field.
  const std::uint8_t short_record[] = {1, 0x64, 0, 0x1F, 0xFF, 0xE1};
  auto r = d.configure_avcc(short_record);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "invalid bitstream: avcC too short");
}
