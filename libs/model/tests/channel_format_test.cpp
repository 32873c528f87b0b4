// Channel layouts: speakers, counts, labels, WAVE masks, lookup by label and
// the stored form.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "davud/audio-io/wav.h"
#include "davud/json/value_codec.h"
#include "davud/model/channel_format.h"
#include "mixer_test_support.h"
#include "tool_runner.h"

namespace channel_format_test {

using davud_mixer_test::compact;
using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Speaker;
using Kind = ChannelFormat::Kind;

// One row feeds two tests: FixedLayouts compares the format's own answers with it, and the ffmpeg
// test compares what an outside reader makes of the mask. A null ffmpeg name keeps the row out of
// the second test only.
struct LayoutCase {
  Kind kind;
  const char* label;
  // In the rows that have an ffmpeg name, the speakers stand in ascending order of their mask
  // bits, which is the channel order a WAVE file implies. A new row with such a name should keep
  // to that.
  const char* speakers;  // labels in channel order
  // Speakers can share a bit. Ls Rs and Lrs Rrs both give 0x30, Lc Rc and Lw Rw both give 0xC0,
  // and Ltm Rtm give the same 0x5000 as Ltf Rtf. So 7.0.6 has 13 channels but the same 11-bit mask
  // 0x2D637 as 7.0.4.
  std::uint32_t mask;
  bool height;
  const char* ffmpeg;  // how ffmpeg names the speakers of a WAV file with that mask
};

// The layouts, written out from the speaker tables.
const LayoutCase kLayouts[] = {
    {Kind::Mono, "Mono", "C", 0x4, false, "mono"},
    {Kind::Stereo, "Stereo", "L R", 0x3, false, "stereo"},
    {Kind::Lcr, "LCR", "L R C", 0x7, false, "3.0"},
    {Kind::Quad, "Quad", "L R Ls Rs", 0x33, false, "quad"},
    {Kind::Lcrs, "LCRS", "L R C Cs", 0x107, false, "4.0"},
    {Kind::Surround50, "5.0", "L R C Ls Rs", 0x37, false, "5.0"},
    {Kind::Surround51, "5.1", "L R C LFE Ls Rs", 0x3F, false, "5.1"},
    {Kind::Surround60, "6.0", "L R C Ls Rs Cs", 0x137, false, "hexagonal"},
    {Kind::Surround61, "6.1", "L R C LFE Ls Rs Cs", 0x13F, false, "6.1(back)"},
    {Kind::Front70, "7.0 Front", "L R C Ls Rs Lc Rc", 0xF7, false, "7 channels (FL+FR+FC+BL+BR+FLC+FRC)"},
    {Kind::Front71, "7.1 Front", "L R C LFE Ls Rs Lc Rc", 0xFF, false, "7.1(wide)"},
    {Kind::Surround70, "7.0", "L R C Lrs Rrs Lss Rss", 0x637, false, "7.0"},
    {Kind::Surround71, "7.1", "L R C LFE Lrs Rrs Lss Rss", 0x63F, false, "7.1"},
    {Kind::Spatial702, "7.0.2", "L R C Lrs Rrs Lss Rss Ltm Rtm", 0x5637, true,
     "9 channels (FL+FR+FC+BL+BR+SL+SR+TFL+TFR)"},
    {Kind::Spatial712, "7.1.2", "L R C LFE Lrs Rrs Lss Rss Ltm Rtm", 0x563F, true,
     "10 channels (FL+FR+FC+LFE+BL+BR+SL+SR+TFL+TFR)"},
    {Kind::Spatial502, "5.0.2", "L R C Ls Rs Ltm Rtm", 0x5037, true, "7 channels (FL+FR+FC+BL+BR+TFL+TFR)"},
    {Kind::Spatial512, "5.1.2", "L R C LFE Ls Rs Ltm Rtm", 0x503F, true,
     "8 channels (FL+FR+FC+LFE+BL+BR+TFL+TFR)"},
    {Kind::Spatial504, "5.0.4", "L R C Ls Rs Ltf Rtf Ltr Rtr", 0x2D037, true,
     "9 channels (FL+FR+FC+BL+BR+TFL+TFR+TBL+TBR)"},
    {Kind::Spatial514, "5.1.4", "L R C LFE Ls Rs Ltf Rtf Ltr Rtr", 0x2D03F, true,
     "10 channels (FL+FR+FC+LFE+BL+BR+TFL+TFR+TBL+TBR)"},
    {Kind::Spatial704, "7.0.4", "L R C Lrs Rrs Lss Rss Ltf Rtf Ltr Rtr", 0x2D637, true,
     "11 channels (FL+FR+FC+BL+BR+SL+SR+TFL+TFR+TBL+TBR)"},
    {Kind::Spatial714, "7.1.4", "L R C LFE Lrs Rrs Lss Rss Ltf Rtf Ltr Rtr", 0x2D63F, true,
     "12 channels (FL+FR+FC+LFE+BL+BR+SL+SR+TFL+TFR+TBL+TBR)"},
    // Two channels more than mask bits: no tool can name all these speakers.
    {Kind::Spatial706, "7.0.6", "L R C Lrs Rrs Lss Rss Ltf Rtf Ltr Rtr Ltm Rtm", 0x2D637, true, nullptr},
    {Kind::Spatial716, "7.1.6", "L R C LFE Lrs Rrs Lss Rss Ltf Rtf Ltr Rtr Ltm Rtm", 0x2D63F, true, nullptr},
    {Kind::Spatial904, "9.0.4", "L R C Lrs Rrs Lw Rw Lss Rss Ltf Rtf Ltr Rtr", 0x2D6F7, true,
     "13 channels (FL+FR+FC+BL+BR+FLC+FRC+SL+SR+TFL+TFR+TBL+TBR)"},
    {Kind::Spatial914, "9.1.4", "L R C LFE Lrs Rrs Lw Rw Lss Rss Ltf Rtf Ltr Rtr", 0x2D6FF, true,
     "14 channels (FL+FR+FC+LFE+BL+BR+FLC+FRC+SL+SR+TFL+TFR+TBL+TBR)"},
    {Kind::Spatial906, "9.0.6", "L R C Lrs Rrs Lw Rw Lss Rss Ltf Rtf Ltr Rtr Ltm Rtm", 0x2D6F7, true, nullptr},
    {Kind::Spatial916, "9.1.6", "L R C LFE Lrs Rrs Lw Rw Lss Rss Ltf Rtf Ltr Rtr Ltm Rtm", 0x2D6FF, true,
     nullptr},
};

// Puts the labels in channel order with single spaces between them, the form used in the table's
// speakers column, so that one string comparison checks both the set of speakers and their order.
std::string joined_labels(const ChannelFormat& format) {
  std::string out;
  for (Speaker s : format.speakers()) {
    if (!out.empty()) out += ' ';
    out += davud_model::mixer::speaker_label(s);
  }
  return out;
}

TEST(ChannelFormat, FixedLayouts) {
  for (const LayoutCase& c : kLayouts) {
    const ChannelFormat format{c.kind, 0};
    SCOPED_TRACE(c.label);
    EXPECT_EQ(format.label(), c.label);
    EXPECT_EQ(joined_labels(format), c.speakers);
    EXPECT_EQ(format.channels(), format.speakers().size());
    EXPECT_EQ(format.channel_mask(), c.mask);
    EXPECT_EQ(format.has_height(), c.height);
    for (std::size_t i = 0; i < format.channels(); ++i) {
      EXPECT_EQ(format.channel_label(i), davud_model::mixer::speaker_label(format.speakers()[i]));
    }
    // An index past the last channel is no error: it gives the channel's number counted from one.
    // For 5.1 the last valid index is 5, and index 6 gives "7".
    EXPECT_EQ(format.channel_label(format.channels()), std::to_string(format.channels() + 1));
  }
}

TEST(ChannelFormat, Ambisonics) {
  const char* labels[] = {"1st Order Ambisonics", "2nd Order Ambisonics", "3rd Order Ambisonics",
                          "4th Order Ambisonics", "5th Order Ambisonics", "6th Order Ambisonics",
                          "7th Order Ambisonics"};
  // A full set of order n has (n + 1) squared channels, so order 3 has 4 * 4 = 16.
  const std::uint32_t counts[] = {4, 9, 16, 25, 36, 49, 64};
  for (std::uint8_t order = 1; order <= 7; ++order) {
    const ChannelFormat format = ChannelFormat::ambisonics(order);
    EXPECT_EQ(format.label(), labels[order - 1]);
    EXPECT_EQ(format.channels(), counts[order - 1]);
    // Ambisonic channels belong to no speaker, so the speaker list is empty although channels() is
    // not zero. Code that walks the channels of any format must therefore count with channels()
    // and not with speakers().size().
    EXPECT_TRUE(format.speakers().empty());
    EXPECT_EQ(format.channel_mask(), 0U);
    EXPECT_FALSE(format.has_height());
    // The name holds the order in digits, unlike the label "3rd Order Ambisonics". std::to_string
    // takes the 8-bit order as an int, so it prints a digit and not a character.
    EXPECT_EQ(format.name(), "Ambisonics(" + std::to_string(order) + ")");
  }
  const ChannelFormat fifth = ChannelFormat::ambisonics(5);
  EXPECT_EQ(fifth.channel_label(0), "W");
  EXPECT_EQ(fifth.channel_label(1), "Y");
  EXPECT_EQ(fifth.channel_label(2), "Z");
  EXPECT_EQ(fifth.channel_label(3), "X");
  // Only the first four channels have letters, in the order W, Y, Z, X. From index 4 on the label
  // is the number counted from one, as it is past the end of a speaker layout.
  EXPECT_EQ(fifth.channel_label(4), "5");
  EXPECT_EQ(ChannelFormat::ambisonics(3), ChannelFormat::ambisonics(3));
  // Equality takes in the order, not just the fact that both are Ambisonics.
  EXPECT_NE(ChannelFormat::ambisonics(3), ChannelFormat::ambisonics(4));
}

TEST(ChannelFormat, SpeakerNamesAndLabels) {
  EXPECT_EQ(davud_model::mixer::speaker_name(Speaker::Lfe), "Lfe");
  EXPECT_EQ(davud_model::mixer::speaker_label(Speaker::Lfe), "LFE");
  EXPECT_EQ(ChannelFormat(Kind::Surround51, 0).channel_label(3), "LFE");
  EXPECT_EQ(ChannelFormat::stereo().channel_label(2), "3");
  // The cast needs the Speaker values to run without gaps from 0 to kSpeakerCount - 1. The calls
  // without a namespace below are found through the argument's type.
  for (std::size_t i = 0; i < davud_model::mixer::kSpeakerCount; ++i) {
    const auto speaker = static_cast<Speaker>(i);
    if (speaker != Speaker::Lfe) {
      EXPECT_EQ(speaker_name(speaker), speaker_label(speaker));
    }
    // The height speakers must fill the end of the enum, from value 15 on. A floor speaker added
    // to the enum moves this bound, and one added at the end breaks the rule.
    EXPECT_EQ(davud_model::mixer::is_height(speaker), i >= 15);
  }
}

TEST(ChannelFormat, ListingOrder) {
  // The 27 fixed layouts and seven Ambisonics orders make 34. The size is asserted first because
  // the checks below index the list directly. The Ambisonics block sits at 15 to 21, between 7.1.2
  // and 5.0.2, so positions after it are the fixed layouts' own positions plus seven.
  ASSERT_EQ(ChannelFormat::ALL.size(), 34U);
  EXPECT_EQ(ChannelFormat::ALL[14], ChannelFormat(Kind::Spatial712, 0));
  EXPECT_EQ(ChannelFormat::ALL[15], ChannelFormat::ambisonics(1));
  EXPECT_EQ(ChannelFormat::ALL[21], ChannelFormat::ambisonics(7));
  EXPECT_EQ(ChannelFormat::ALL[22], ChannelFormat(Kind::Spatial502, 0));
  EXPECT_EQ(ChannelFormat::ALL[33], ChannelFormat(Kind::Spatial916, 0));
}

TEST(ChannelFormat, ForChannels) {
  // Where several layouts have the same count, one is preferred: 4 gives Quad and not LCRS, 7
  // gives 7.0 and not 7.0 Front. Zero counts as mono. Above 8 the answer is stereo, even for 9 and
  // 12, which 7.0.2 and 7.1.4 would fit.
  const std::pair<std::uint64_t, Kind> cases[] = {
      {0, Kind::Mono},       {1, Kind::Mono},       {2, Kind::Stereo},     {3, Kind::Lcr},
      {4, Kind::Quad},       {5, Kind::Surround50}, {6, Kind::Surround51}, {7, Kind::Surround70},
      {8, Kind::Surround71}, {9, Kind::Stereo},     {12, Kind::Stereo},    {UINT64_MAX, Kind::Stereo},
  };
  for (const auto& [count, kind] : cases) EXPECT_EQ(ChannelFormat::for_channels(count), ChannelFormat(kind, 0)) << count;
}

TEST(ChannelFormat, FromId) {
  // Lookup goes by label, without regard to case and after trimming the ends, but spaces inside
  // must match exactly. Kind names such as Surround51 are refused, as they belong to the stored
  // form. The second literal is split after \xa0 because a hex escape takes in every hex digit
  // that follows, and the 7 would become part of it.
  const std::pair<std::string, std::optional<ChannelFormat>> cases[] = {
      {" 7.1.4 ", ChannelFormat{Kind::Spatial714, 0}},
      {"\t\xc2\xa0" "7.1.4\xe3\x80\x80", ChannelFormat{Kind::Spatial714, 0}},  // Unicode spaces trimmed too
      {"lcrs", ChannelFormat{Kind::Lcrs, 0}},
      {"7.0 FRONT", ChannelFormat{Kind::Front70, 0}},
      {"7th order ambisonics", ChannelFormat::ambisonics(7)},
      {"stereo", ChannelFormat::stereo()},
      {"5.1", ChannelFormat{Kind::Surround51, 0}},
      {"Surround51", std::nullopt},
      {"", std::nullopt},
      {"7.0  front", std::nullopt},
      {"\xc3\xa9", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ChannelFormat::from_id(text), expected) << text;
  // This holds only while no two labels are equal apart from case, so it also guards against a
  // clash when a layout is added.
  for (const ChannelFormat& format : ChannelFormat::ALL) EXPECT_EQ(ChannelFormat::from_id(format.label()), format);
}

TEST(ChannelFormat, Reading) {
  // With a value in expected, the error text is not looked at; without one, the message must match
  // exactly.
  struct Case {
    std::string text;
    std::optional<ChannelFormat> expected;
    std::string error;
  };
  const std::string untagged = "data did not match any variant of untagged enum Written";
  // Names must match in case, and labels such as 5.1 are refused. Older-looking spellings map to
  // one kind each, and "71" means 7.1 Front, not 7.1. An object gives its own error for an order
  // that fits in a byte, such as 9, whereas 300, -1 or 2.5 fails as an untagged value. The R"x(
  // form is needed where the text itself contains a parenthesis followed by a quote, which would
  // end a plain raw string.
  for (const Case& c : {
           Case{R"("Surround51")", ChannelFormat{Kind::Surround51, 0}, ""},
           Case{R"("surround51")", std::nullopt, "unknown channel format `surround51`"},
           Case{R"("Spatial999")", std::nullopt, "unknown channel format `Spatial999`"},
           Case{R"("Cinema70")", ChannelFormat{Kind::Front70, 0}, ""},
           Case{R"("Surround714")", ChannelFormat{Kind::Spatial714, 0}, ""},
           Case{R"("Immersive714")", ChannelFormat{Kind::Spatial714, 0}, ""},
           Case{R"("916")", ChannelFormat{Kind::Spatial916, 0}, ""},
           Case{R"("Wide71")", ChannelFormat{Kind::Front71, 0}, ""},
           Case{R"("71")", ChannelFormat{Kind::Front71, 0}, ""},
           Case{R"("Surround52")", std::nullopt, "unknown channel format `Surround52`"},
           Case{R"("Wide72")", std::nullopt, "unknown channel format `Wide72`"},
           Case{R"("5.1")", std::nullopt, "unknown channel format `5.1`"},
           Case{R"("Stereo")", ChannelFormat::stereo(), ""},
           Case{R"x("Ambisonics(2)")x", ChannelFormat::ambisonics(2), ""},
           Case{R"x("Ambisonics(8)")x", std::nullopt, "unknown channel format `Ambisonics(8)`"},
           Case{R"({"Ambisonics": 3})", ChannelFormat::ambisonics(3), ""},
           Case{R"({"Ambisonics": 3, "other": [1]})", ChannelFormat::ambisonics(3), ""},
           Case{R"({"Ambisonics": 9})", std::nullopt, "unknown Ambisonics order 9"},
           Case{R"({"Ambisonics": 0})", std::nullopt, "unknown Ambisonics order 0"},
           Case{R"({"Ambisonics": 300})", std::nullopt, untagged},
           Case{R"({"Ambisonics": -1})", std::nullopt, untagged},
           Case{R"({"Ambisonics": 2.5})", std::nullopt, untagged},
           Case{R"({"Ambisonics": 2, "Ambisonics": 2})", std::nullopt, untagged},
           Case{R"({"Other": 1})", std::nullopt, untagged},
           Case{"5", std::nullopt, untagged},
           Case{"null", std::nullopt, untagged},
           Case{"[]", std::nullopt, untagged},
       }) {
    const auto format = davud_json::from_text<ChannelFormat>(c.text);
    if (c.expected) {
      EXPECT_EQ(format, *c.expected) << c.text;
    } else {
      // An assertion, so that error() is not asked of a read that succeeded.
      ASSERT_FALSE(format) << c.text;
      EXPECT_EQ(format.error().message, c.error) << c.text;
    }
  }
}

TEST(ChannelFormat, WritingAndRoundTrip) {
  EXPECT_EQ(compact(ChannelFormat(Kind::Spatial714, 0)), R"("Spatial714")");
  // A fixed layout is written as its kind name, but Ambisonics as an object with one key. The
  // string "Ambisonics(3)" can be read, yet it is not the form that gets written.
  EXPECT_EQ(compact(ChannelFormat::ambisonics(3)), R"({"Ambisonics":3})");
  EXPECT_EQ(davud_json::to_text(ChannelFormat::ambisonics(3)), "{\n  \"Ambisonics\": 3\n}");
  for (const ChannelFormat& format : ChannelFormat::ALL) {
    EXPECT_EQ(davud_json::from_text<ChannelFormat>(compact(format)), format) << format.name();
    EXPECT_EQ(davud_json::from_value<ChannelFormat>(davud_json::to_value(format)), format) << format.name();
  }
}

// ffmpeg reads the channel mask of WAV files written by our own writer with
// each layout's mask and names the speakers it finds (one run for all files).
TEST(ChannelFormat, WaveMasksAsFfmpegReadsThem) {
  davud_model_test::require_tool("/usr/bin/ffmpeg");
  std::string command = "/usr/bin/ffmpeg -hide_banner -nostdin";
  // Filled in the same order as the -i arguments, since the streams that ffmpeg lists are matched
  // to rows by position alone. The pointers stay valid because kLayouts lives as long as the
  // program.
  std::vector<const LayoutCase*> probed;
  for (const LayoutCase& c : kLayouts) {
    if (c.ffmpeg == nullptr) continue;
    const ChannelFormat format{c.kind, 0};
    const auto buffer = davud_audio_io::AudioBuffer::make(48000, format.channels(), 16);
    // The samples do not matter, only the header with the mask does. The 24-bit depth does matter
    // to the parsing below: ffmpeg shows it as sample format s32, whose ", s" marks the end of the
    // layout name.
    const auto bytes = davud_audio_io::wav::encode(buffer, davud_audio_io::BitDepth::Int24, false, std::nullopt,
                                                   false, true, format.channel_mask());
    ASSERT_TRUE(bytes) << c.label;
    // The kind name gives each layout its own file. They must all exist side by side, because
    // ffmpeg runs once, after the loop.
    const auto path = davud_model_test::scratch(std::string("mask_") + std::string(format.kind_name()) + ".wav");
    davud_model_test::write_file(path, std::string(bytes->begin(), bytes->end()));
    command += " -i '" + path.string() + "'";
    probed.push_back(&c);
  }
  // Without an output ffmpeg only describes its inputs (and exits non-zero).
  const auto run = davud_model_test::run_tool(command + " 2>&1");
  std::vector<std::string> layouts;  // "Stream #N:0: Audio: pcm_s24le (...), 48000 Hz, <layout>, s32 ..."
  for (std::size_t at = run.output.find("Stream #"); at != std::string::npos; at = run.output.find("Stream #", at + 1)) {
    // The four characters of "Hz, " are skipped before the end is looked for. Otherwise the comma
    // in front of "stereo" would itself match ", s" and the name would be lost. From "48000 Hz,
    // 5.1, s32" the result is "5.1".
    const auto start = run.output.find("Hz, ", at) + 4;
    layouts.push_back(run.output.substr(start, run.output.find(", s", start) - start));
  }
  // Checked before the loop indexes both lists, and it shows a file that ffmpeg could not open.
  ASSERT_EQ(layouts.size(), probed.size()) << run.output;
  for (std::size_t i = 0; i < probed.size(); ++i) EXPECT_EQ(layouts[i], probed[i]->ffmpeg) << probed[i]->label;
}

}  // namespace channel_format_test
