// The stored form of FileFormat in session files.

#include <gtest/gtest.h>

#include "davud/audio-io/format_json.h"

namespace davud_audio_io::format_json_tests {
namespace format_json_test_detail {

TEST(FileFormatJson, VariantNameBothWaysAndCounted) {
  // Casting each code below FILE_FORMAT_COUNT covers the enum only while its values run from 0
  // without gaps.
  for (std::size_t code = 0; code < FILE_FORMAT_COUNT; ++code) {
    const auto format = static_cast<FileFormat>(code);
    const std::string text = davud_json::to_text(format);
    std::string quoted = "\"";
    quoted.append(format_name(format));
    quoted.push_back('"');
    EXPECT_EQ(text, quoted);
    // The length counts the quotes too, so Wav gives 5.
    EXPECT_EQ(davud_json::text_len(format), text.size());
    EXPECT_EQ(davud_json::from_text<FileFormat>(text).value(), format);
  }
  // Reading also takes a one-key object with a null value, a form to_text does not write.
  EXPECT_EQ(davud_json::from_text<FileFormat>("{\"Flac\": null}").value(), FileFormat::Flac);
}

TEST(FileFormatJson, RefusesOtherNames) {
  const std::string expected_list =
      "expected one of `Wav`, `Aiff`, `Flac`, `Mp3`, `Ogg`, `Aac`, `Alac`, `Caf`, `Other`";
  const auto lower = davud_json::from_text<FileFormat>("\"wav\"");
  ASSERT_FALSE(lower);
  // Names match by exact case. Column 5 is the closing quote: the quoted text is five characters
  // long, counted from 1.
  EXPECT_EQ(lower.error().text(), "unknown variant `wav`, " + expected_list + " at line 1 column 5");
  EXPECT_FALSE(davud_json::from_text<FileFormat>("\"FLAC\""));
  EXPECT_FALSE(davud_json::from_text<FileFormat>("3"));
}

}  // namespace format_json_test_detail
}  // namespace davud_audio_io::format_json_tests
