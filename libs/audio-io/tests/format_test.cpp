// Formats, extension tables, buffers and the error vocabulary.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "davud/audio-io/buffer.h"
#include "davud/audio-io/encode_options.h"
#include "davud/audio-io/error.h"
#include "davud/audio-io/format.h"
#include "davud/audio-io/info.h"

namespace davud_audio_io::format_tests {
namespace format_test_detail {

// One extension with the results expected from the read lookup and the write lookup. They are kept
// apart because some formats, and some spellings of a writable format, can only be read; nullopt
// means the lookup refuses the extension.
struct ExtensionCase {
  const char* extension;
  std::optional<FileFormat> read;
  std::optional<FileFormat> write;
};

TEST(FileFormat, ExtensionTables) {
  // The spellings mark the edges of the matching: case is ignored, leading dots are dropped even
  // when doubled ("..webm"), but a trailing dot ("wav.") is refused. A format's name is not enough
  // either, so "alac" finds nothing, and neither does an empty text or a lone dot.
  const ExtensionCase cases[] = {
      {"wav", FileFormat::Wav, FileFormat::Wav},     {"WAVE", FileFormat::Wav, FileFormat::Wav},
      {"BWF", FileFormat::Wav, FileFormat::Wav},     {"rf64", FileFormat::Wav, std::nullopt},
      {"aif", FileFormat::Aiff, FileFormat::Aiff},   {"AIFF", FileFormat::Aiff, FileFormat::Aiff},
      {"aifc", FileFormat::Aiff, std::nullopt},      {"Flac", FileFormat::Flac, FileFormat::Flac},
      {"mp3", FileFormat::Mp3, std::nullopt},        {".Mp1", FileFormat::Mp3, std::nullopt},
      {"mp2", FileFormat::Mp3, std::nullopt},        {"ogg", FileFormat::Ogg, std::nullopt},
      {"oga", FileFormat::Ogg, std::nullopt},        {"M4A", FileFormat::Aac, std::nullopt},
      {"m4b", FileFormat::Aac, std::nullopt},        {"aac", FileFormat::Aac, std::nullopt},
      {"mp4", FileFormat::Aac, std::nullopt},        {"adts", FileFormat::Aac, std::nullopt},
      {"caf", FileFormat::Caf, std::nullopt},        {"mkv", FileFormat::Other, std::nullopt},
      {"..webm", FileFormat::Other, std::nullopt},   {"", std::nullopt, std::nullopt},
      {".", std::nullopt, std::nullopt},             {"txt", std::nullopt, std::nullopt},
      {"wav.", std::nullopt, std::nullopt},          {"alac", std::nullopt, std::nullopt},
      {"w\xC3\xA4v", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(from_extension(c.extension), c.read) << c.extension;
    EXPECT_EQ(from_write_extension(c.extension), c.write) << c.extension;
  }
}

TEST(FileFormat, ListsAndNames) {
  // Begin and end come from two separate calls, so both calls must give a view of the same stored
  // list. The comparison below fixes the order as well as the content.
  const std::vector<std::string_view> readable(readable_extensions().begin(), readable_extensions().end());
  const std::vector<std::string_view> expected_readable = {"wav", "wave", "bwf", "rf64", "aif", "aiff", "aifc",
                                                           "flac", "mp3", "mp2", "mp1", "ogg", "oga", "m4a",
                                                           "m4b", "aac", "mp4", "adts", "caf", "mkv", "webm"};
  EXPECT_EQ(readable, expected_readable);
  const std::vector<std::string_view> writable(writable_extensions().begin(), writable_extensions().end());
  // "rf64" and "aifc" are absent although Wav and Aiff can be written: these two spellings are for
  // reading only.
  EXPECT_EQ(writable, (std::vector<std::string_view>{"wav", "wave", "bwf", "aif", "aiff", "flac"}));
  // Every listed extension maps back to a format, and every writable one to
  // the same format both ways.
  for (auto ext : readable) EXPECT_TRUE(from_extension(ext).has_value()) << ext;
  for (auto ext : writable) EXPECT_EQ(from_write_extension(ext), from_extension(ext)) << ext;

  // Indexed by the enum's code, so the order must follow the enum. A new format needs its name
  // here too, as the loop runs to FILE_FORMAT_COUNT and not to the end of this array.
  const char* names[] = {"Wav", "Aiff", "Flac", "Mp3", "Ogg", "Aac", "Alac", "Caf", "Other"};
  for (std::size_t code = 0; code < FILE_FORMAT_COUNT; ++code) {
    EXPECT_EQ(format_name(static_cast<FileFormat>(code)), names[code]);
    EXPECT_EQ(format_names()[code], names[code]);
  }
}

TEST(AudioBuffer, FramesAreTheShortestChannel) {
  // With no channels there is no shortest one, and the count is 0.
  EXPECT_EQ(AudioBuffer{}.frames(), 0u);
  AudioBuffer uneven;
  uneven.channels = {std::vector<float>(10), std::vector<float>(7)};
  EXPECT_EQ(uneven.frames(), 7u);
  // The arguments are sample rate, channels, frames; three different numbers show up any two being
  // swapped.
  const AudioBuffer made = AudioBuffer::make(48000, 3, 5);
  EXPECT_EQ(made.channels.size(), 3u);
  EXPECT_EQ(made.frames(), 5u);
  EXPECT_EQ(made.sample_rate, 48000u);
  EXPECT_EQ(made.views().size(), 3u);
}

TEST(AudioError, DisplayDebugAndCause) {
  // The display text is a prefix chosen by the kind plus the message, while the debug text is the
  // kind's name around the quoted message. None of these kinds carries a cause.
  struct Case {
    AudioError error;
    const char* display;
    const char* debug;
  };
  const Case cases[] = {
      {AudioError::unsupported("x"), "unsupported audio: x", "Unsupported(\"x\")"},
      {AudioError::malformed("bad"), "malformed audio: bad", "Malformed(\"bad\")"},
      {AudioError::too_large("decoded audio exceeds the 4 GiB limit"),
       "audio too large: decoded audio exceeds the 4 GiB limit", "TooLarge(\"decoded audio exceeds the 4 GiB limit\")"},
      {AudioError::encode("e"), "audio encode failed: e", "Encode(\"e\")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.display(), c.display);
    EXPECT_EQ(c.error.debug(), c.debug);
    EXPECT_FALSE(c.error.cause().has_value());
  }
  const auto io = AudioError::io_error(std::make_error_code(std::errc::no_space_on_device));
  // The system's wording differs between platforms, so the expected text is built from the same
  // error code instead of being spelled out.
  EXPECT_EQ(io.display(), "audio write failed: " + std::make_error_code(std::errc::no_space_on_device).message());
  // Must stop the test when empty, since the next line dereferences the cause.
  ASSERT_TRUE(io.cause().has_value());
  EXPECT_EQ(*io.cause(), std::errc::no_space_on_device);

  // Though it reports a failed write, its kind is Encode and not Io.
  const AudioError failed = failed_write_error();
  EXPECT_EQ(failed.kind, AudioErrorKind::Encode);
  EXPECT_EQ(failed.display(),
            "audio encode failed: the stream encoder already failed on an earlier write; its output is incomplete");
}

TEST(BitDepth, BitsBytesAndFloat) {
  struct Case {
    BitDepth depth;
    std::uint16_t bits, bytes;
    bool floating;
  };
  // Int32 and Float32 agree in bits and bytes, so only is_float tells them apart.
  for (const Case c : {Case{BitDepth::Int16, 16, 2, false}, Case{BitDepth::Int24, 24, 3, false},
                       Case{BitDepth::Int32, 32, 4, false}, Case{BitDepth::Float32, 32, 4, true}}) {
    EXPECT_EQ(bits_of(c.depth), c.bits);
    EXPECT_EQ(bytes_of(c.depth), c.bytes);
    EXPECT_EQ(is_float(c.depth), c.floating);
  }
  // A bit count goes to the narrowest kind that holds it: 9 becomes Int16 and 17 becomes Int24.
  // Zero bits, or more than 32, give Other.
  EXPECT_EQ(sample_kind_for_bits(0), SampleKind::Other);
  EXPECT_EQ(sample_kind_for_bits(8), SampleKind::Int8);
  EXPECT_EQ(sample_kind_for_bits(9), SampleKind::Int16);
  EXPECT_EQ(sample_kind_for_bits(17), SampleKind::Int24);
  EXPECT_EQ(sample_kind_for_bits(32), SampleKind::Int32);
  EXPECT_EQ(sample_kind_for_bits(33), SampleKind::Other);
}

}  // namespace format_test_detail
}  // namespace davud_audio_io::format_tests
