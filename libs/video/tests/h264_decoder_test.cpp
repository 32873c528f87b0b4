// The decoder's framing, refusals and error reporting, on hand-made records
// and on streams that libx264 makes in the test.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <set>
#include <thread>

#include "davud/media/bitstream.h"
#include "bit_writer.h"
#include "first_processors.h"
#include "h264_stream_tools.h"

namespace h264_decoder_test_detail {

using namespace h264_test;
using davud_video::h264::decoder::Decoder;

std::vector<std::vector<uint8_t>> nal_units(const std::vector<uint8_t>& stream) {
  std::vector<std::vector<uint8_t>> out;
  for (auto n : davud_media::bitstream::annexb_nals(stream)) out.emplace_back(n.begin(), n.end());
  return out;
}

int nal_type(const std::vector<uint8_t>& n) { return n.empty() ? -1 : n[0] & 31; }

// Access units of an x264 stream made with aud=1: each starts at a delimiter.
std::vector<std::vector<std::vector<uint8_t>>> access_units(const std::vector<uint8_t>& stream) {
  std::vector<std::vector<std::vector<uint8_t>>> aus;
  for (auto& n : nal_units(stream)) {
    if (nal_type(n) == 9 || aus.empty()) aus.emplace_back();
    aus.back().push_back(n);
  }
  return aus;
}

std::vector<uint8_t> annexb(const std::vector<std::vector<uint8_t>>& units) {
  std::vector<uint8_t> out;
  for (const auto& u : units) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), u.begin(), u.end());
  }
  return out;
}

std::vector<uint8_t> length_prefixed(const std::vector<std::vector<uint8_t>>& units) {
  std::vector<uint8_t> out;
  for (const auto& u : units) {
    const uint32_t n = static_cast<uint32_t>(u.size());
    out.insert(out.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    out.insert(out.end(), u.begin(), u.end());
  }
  return out;
}

std::string decode_error(Decoder& d, const std::vector<uint8_t>& data) {
  auto r = d.decode(data, 0);
  return r ? "" : r.error().to_string();
}

struct RefusalCase {
  const char* name;
  const char* args;
  const char* text;
};

TEST(H264Refusals, UnsupportedToolsGiveTheirTexts) {
  const RefusalCase cases[] = {
      {"interlaced", "-pix_fmt yuv420p -x264-params interlaced=1",
       "unsupported: interlaced (field / MBAFF) coding"},
      {"chroma422", "-pix_fmt yuv422p", "unsupported: chroma_format_idc 2 (only 4:2:0 is implemented)"},
      {"chroma444", "-pix_fmt yuv444p", "unsupported: chroma_format_idc 3 (only 4:2:0 is implemented)"},
      {"ten_bit", "-pix_fmt yuv420p10le", "unsupported: bit depth luma 10 chroma 10 (only 8-bit is implemented)"},
      {"lossless", "-pix_fmt yuv420p -qp 0", "unsupported: qpprime_y_zero_transform_bypass (lossless)"},
  };
  for (const auto& c : cases) {
    const std::string out = tmp_path(std::string(c.name) + ".h264");
    ASSERT_TRUE(run("ffmpeg -nostdin -y -f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 2 -c:v libx264 " +
                    std::string(c.args) + " -f h264 '" + out + "'"))
        << c.name;
    auto d = Decoder::with_threads(1);
    EXPECT_EQ(decode_error(d, read_file(out)), c.text) << c.name;
  }
}

TEST(H264Avcc, RecordEdges) {
  struct Case {
    std::vector<uint8_t> record;
    std::string error;
  };
  const Case cases[] = {
      {{1, 0x64, 0, 0x1F, 0xFF, 0xE0}, "invalid bitstream: avcC too short"},
      {{2, 0x64, 0, 0x1F, 0xFF, 0xE0, 0}, "invalid bitstream: unsupported avcC version 2"},
      {{1, 0x64, 0, 0x1F, 0xFF, 0xE0, 0}, ""},
      {{1, 0x64, 0, 0x1F, 0xFF, 0xE1, 0}, "invalid bitstream: avcC truncated"},
      {{1, 0x64, 0, 0x1F, 0xFF, 0xE1, 0, 9, 0x67}, "invalid bitstream: avcC truncated"},
      {{1, 0x64, 0, 0x1F, 0xFF, 0xE0}, "invalid bitstream: avcC too short"},
      {{1, 0x64, 0, 0x1F, 0xFF, 0xE0, 1, 0, 2, 0x68, 0x80}, "bitstream error: unexpected end of bitstream"},
  };
  for (const auto& c : cases) {
    auto d = Decoder::with_threads(1);
    auto r = d.configure_avcc(c.record);
    EXPECT_EQ(r ? std::string() : r.error().to_string(), c.error);
  }
}

// An x264 stream with delimiters, its units and access units.
struct Fixture {
  std::vector<uint8_t> stream;
  std::vector<std::vector<std::vector<uint8_t>>> aus;
  std::vector<uint8_t> reference;
};

Fixture make_fixture(const std::string& name, const std::string& x264, int frames, int width = 176,
                     int height = 144) {
  Fixture f;
  const std::string path = make_stream(name, width, height, frames, "aud=1:" + x264);
  f.stream = read_file(path);
  f.aus = access_units(f.stream);
  f.reference = reference_yuv(path);
  return f;
}

// Every access unit in its own call, tagged with its index, then the flush:
// each call's pictures go to `take`.
template <class Take>
void feed(Decoder& d, const Fixture& f, Take& take) {
  for (size_t i = 0; i < f.aus.size(); ++i) {
    auto r = d.decode(annexb(f.aus[i]), i);
    ASSERT_TRUE(r) << r.error().to_string();
    take(std::move(*r));
  }
  take(d.flush());
}

std::vector<uint8_t> avcc_of(const Fixture& f) {
  std::vector<uint8_t> sps, pps;
  for (const auto& au : f.aus)
    for (const auto& n : au) {
      if (nal_type(n) == 7 && sps.empty()) sps = n;
      if (nal_type(n) == 8 && pps.empty()) pps = n;
    }
  std::vector<uint8_t> rec = {1, sps[1], sps[2], sps[3], 0xFF, 0xE1, uint8_t(sps.size() >> 8), uint8_t(sps.size())};
  rec.insert(rec.end(), sps.begin(), sps.end());
  rec.insert(rec.end(), {1, uint8_t(pps.size() >> 8), uint8_t(pps.size())});
  rec.insert(rec.end(), pps.begin(), pps.end());
  return rec;
}

TEST(H264Framing, AccessUnitsFromAnnexBAndAvccGiveTheSamePicturesAndTags) {
  const Fixture f = make_fixture("framing", "bframes=2:b-pyramid=normal", 10);
  ASSERT_EQ(f.aus.size(), 10u);
  for (bool avcc : {false, true}) {
    auto d = Decoder::with_threads(1);
    if (avcc) {
      ASSERT_TRUE(d.configure_avcc(avcc_of(f)));
    }
    std::vector<uint8_t> ours;
    std::vector<uint64_t> tags;
    auto take = [&](std::vector<davud_video::h264::Picture> pics) {
      for (auto& p : pics) {
        append(ours, p);
        tags.push_back(p.tag);
      }
    };
    for (size_t i = 0; i < f.aus.size(); ++i) {
      std::vector<std::vector<uint8_t>> units;
      for (const auto& n : f.aus[i])
        if (!avcc || (nal_type(n) != 7 && nal_type(n) != 8)) units.push_back(n);
      auto r = d.decode(avcc ? length_prefixed(units) : annexb(units), 100 + i);
      ASSERT_TRUE(r) << r.error().to_string();
      take(std::move(*r));
    }
    take(d.flush());
    EXPECT_TRUE(ours == f.reference) << first_difference(ours, f.reference, 176, 144);
    std::set<uint64_t> distinct(tags.begin(), tags.end());
    EXPECT_EQ(distinct.size(), 10u);
    EXPECT_EQ(*distinct.begin(), 100u);
    EXPECT_NE(tags, std::vector<uint64_t>(distinct.begin(), distinct.end())) << "B-frames reorder the tags";
  }
}

// A picture handed back lends its planes to the first picture of the next
// call that makes any, on one thread and on several, and every picture stays
// libavcodec's.
TEST(H264Framing, PicturesHandedBackHoldTheNextOnes) {
  const Fixture f = make_fixture("given_back", "bframes=2:b-pyramid=normal", 10);
  ASSERT_EQ(f.aus.size(), 10u);
  for (const std::size_t threads : {1u, 3u}) {
    auto d = Decoder::with_threads(threads);
    std::vector<uint8_t> ours;
    const uint8_t* lent = nullptr;
    std::size_t calls = 0, reused = 0;
    auto take = [&](std::vector<davud_video::h264::Picture> pics) {
      if (pics.empty()) return;
      ++calls;
      if (pics.front().y.data() == lent) ++reused;
      for (auto& p : pics) {
        append(ours, p);
        lent = p.y.data();
        d.give_back(std::move(p));
      }
    };
    ASSERT_NO_FATAL_FAILURE(feed(d, f, take));
    EXPECT_TRUE(ours == f.reference) << threads << " threads: " << first_difference(ours, f.reference, 176, 144);
    EXPECT_EQ(reused, calls - 1) << threads << " threads";
    if (threads == 1) {
      EXPECT_GT(calls, 5u);
    }
  }
}

// A call that hands out several pictures (the flush, or any call on several
// threads) takes as many planes handed back: the last four handed back are
// kept, and the newest is lent first. Planes the decoder let go would be
// found again by the test's own allocations of their size, which it holds.
TEST(H264Framing, EveryPictureOfACallTakesPlanesHandedBack) {
  const Fixture f = make_fixture("given_back_several", "bframes=2:b-pyramid=normal", 10);
  ASSERT_EQ(f.aus.size(), 10u);
  for (const std::size_t threads : {1u, 3u}) {
    auto d = Decoder::with_threads(threads);
    std::vector<uint8_t> ours;
    std::vector<const uint8_t*> kept;  // planes handed back and not yet lent, the newest last
    std::vector<std::vector<uint8_t>> pins;
    std::size_t lent = 0, most_in_one_call = 0;
    auto take = [&](std::vector<davud_video::h264::Picture> pics) {
      most_in_one_call = std::max(most_in_one_call, pics.size());
      for (auto& p : pics) {
        if (kept.empty()) continue;
        EXPECT_EQ(p.y.data(), kept.back()) << threads << " threads, picture " << p.tag;
        kept.pop_back();
        ++lent;
      }
      for (auto& p : pics) {
        append(ours, p);
        kept.push_back(p.y.data());
        if (kept.size() > 4) kept.erase(kept.begin());
        const std::size_t sizes[3] = {p.y.size(), p.u.size(), p.v.size()};
        d.give_back(std::move(p));
        for (const std::size_t n : sizes) pins.emplace_back(n);
      }
    };
    ASSERT_NO_FATAL_FAILURE(feed(d, f, take));
    EXPECT_TRUE(ours == f.reference) << threads << " threads: " << first_difference(ours, f.reference, 176, 144);
    EXPECT_GE(most_in_one_call, 2u) << threads << " threads: no call handed out several pictures";
    EXPECT_GE(lent, 4u) << threads << " threads";
  }
}

// Lent pictures read the decoder's frames: libavcodec's samples, cropped
// (a 170 x 102 picture in frames of 176 x 112), on one thread and on
// several. The first two are held to the end, and keep their samples while
// the decoding goes on; the frames of those dropped are reused.
TEST(H264Framing, LentPicturesReadTheDecodersFramesWhileTheyLive) {
  const Fixture f = make_fixture("lent", "bframes=2:b-pyramid=normal", 16, 170, 102);
  ASSERT_EQ(f.aus.size(), 16u);
  for (const std::size_t threads : {1u, 3u}) {
    auto d = Decoder::with_threads(threads);
    d.set_lending(true);
    std::vector<uint8_t> ours;
    std::vector<std::pair<davud_video::h264::Picture, std::vector<uint8_t>>> held;
    std::set<const uint8_t*> frames;
    std::size_t dropped = 0;
    auto take = [&](std::vector<davud_video::h264::Picture> pics) {
      for (auto& p : pics) {
        EXPECT_TRUE(p.lent) << threads << " threads, picture " << p.tag;
        EXPECT_TRUE(p.y.empty() && p.u.empty() && p.v.empty());
        EXPECT_EQ(p.y_stride, 176u);
        EXPECT_EQ(p.uv_stride, 88u);
        std::vector<uint8_t> samples;
        append(samples, p);
        ours.insert(ours.end(), samples.begin(), samples.end());
        if (held.size() < 2) {
          held.emplace_back(std::move(p), std::move(samples));
          continue;
        }
        frames.insert(p.y_plane().data());
        ++dropped;
        d.give_back(std::move(p));
      }
    };
    ASSERT_NO_FATAL_FAILURE(feed(d, f, take));
    EXPECT_TRUE(ours == f.reference) << threads << " threads: " << first_difference(ours, f.reference, 170, 102);
    ASSERT_EQ(held.size(), 2u);
    for (const auto& [picture, samples] : held) {
      std::vector<uint8_t> now;
      append(now, picture);
      EXPECT_TRUE(now == samples) << threads << " threads: held picture " << picture.tag << " was written over";
      EXPECT_FALSE(frames.contains(picture.y_plane().data())) << "a held picture's frame was reused";
    }
    EXPECT_LT(frames.size(), dropped) << threads << " threads: no frame was reused";
  }
}

TEST(H264Framing, LengthPrefixesOfZeroAndPastTheEnd) {
  auto d = Decoder::with_threads(1);
  ASSERT_TRUE(d.configure_avcc(std::vector<uint8_t>{1, 0x64, 0, 0x1F, 0xFD, 0xE0, 0}));  // 2-byte prefixes
  auto empty_unit = d.decode(std::vector<uint8_t>{0, 0}, 1);
  ASSERT_TRUE(empty_unit);
  EXPECT_TRUE(empty_unit->empty());
  EXPECT_EQ(decode_error(d, {0, 5, 0x09, 0x10}), "bitstream error: unexpected end of bitstream");
  EXPECT_EQ(decode_error(d, {0}), "bitstream error: unexpected end of bitstream");
}

TEST(H264Framing, StreamStartingInsideAPictureIsRefusedUntilAFirstSlice) {
  const Fixture f = make_fixture("late_start", "bframes=0:slices=2:keyint=1", 2);
  std::vector<std::vector<uint8_t>> params, second_slices;
  for (const auto& n : f.aus[0]) {
    if (nal_type(n) == 7 || nal_type(n) == 8) params.push_back(n);
  }
  int slice_no = 0;
  for (const auto& n : f.aus[0])
    if (nal_type(n) == 5 && slice_no++ == 1) second_slices.push_back(n);
  ASSERT_EQ(second_slices.size(), 1u);
  auto d = Decoder::with_threads(1);
  auto units = params;
  units.insert(units.end(), second_slices.begin(), second_slices.end());
  EXPECT_EQ(decode_error(d, annexb(units)), "invalid bitstream: stream does not start with the first slice of a picture");
  auto r = d.decode(annexb(f.aus[1]), 1);
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->size() + d.flush().size(), 1u);
}

TEST(H264Framing, SlicesOfOnePictureInTwoCallsOrAroundARepeatedSpsMakeTwoPictures) {
  const Fixture f = make_fixture("split", "bframes=0:slices=2:keyint=1", 1);
  std::vector<std::vector<uint8_t>> params, slices;
  for (const auto& n : f.aus[0]) {
    if (nal_type(n) == 7 || nal_type(n) == 8) params.push_back(n);
    if (nal_type(n) == 5) slices.push_back(n);
  }
  ASSERT_EQ(slices.size(), 2u);
  {
    auto d = Decoder::with_threads(1);
    size_t count = 0;
    auto a = params;
    a.push_back(slices[0]);
    auto r1 = d.decode(annexb(a), 1);
    ASSERT_TRUE(r1);
    count += r1->size();
    auto r2 = d.decode(annexb({slices[1]}), 2);
    ASSERT_TRUE(r2);
    count += r2->size() + d.flush().size();
    EXPECT_EQ(count, 2u);
  }
  {
    auto d = Decoder::with_threads(1);
    auto units = params;
    units.push_back(slices[0]);
    units.push_back(params[0]);
    units.push_back(slices[1]);
    auto r = d.decode(annexb(units), 1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size() + d.flush().size(), 2u);
  }
}

// A picture missing a slice decodes the same into a reused frame as into a
// new one: what the frame held before shows nowhere, neither in the picture
// nor in the B pictures predicted from it. One group of pictures whose first
// P picture lacks its first, middle or last slice is fed alone, and after
// the whole group, whose pictures then leave their samples and motion in the
// frames reused.
TEST(H264Errors, PicturesMissingASliceAreTheSameInReusedFrames) {
  const Fixture f = make_fixture("missing_slice", "bframes=2:b-pyramid=none:slices=3:keyint=8:scenecut=0", 8);
  ASSERT_EQ(f.aus.size(), 8u);
  // One access unit per call, as from a demuxer, so that frames are let go and reused.
  const auto decode = [](const std::vector<std::vector<uint8_t>>& aus, std::size_t threads) {
    auto d = Decoder::with_threads(threads);
    std::vector<davud_video::h264::Picture> pictures;
    for (std::size_t i = 0; i < aus.size(); ++i) {
      auto r = d.decode(aus[i], i);
      if (r) std::move(r->begin(), r->end(), std::back_inserter(pictures));
    }
    for (auto& p : d.flush()) pictures.push_back(std::move(p));
    std::vector<uint8_t> out;
    for (const auto& p : pictures) append(out, p);
    return std::pair{pictures.size(), out};
  };
  for (const int missing : {0, 1, 2}) {
    std::vector<std::vector<uint8_t>> damaged;  // an access unit each
    int dropped = 0;
    for (std::size_t a = 0; a < f.aus.size(); ++a) {
      std::vector<std::vector<uint8_t>> units;
      int slice_no = 0;
      for (const auto& n : f.aus[a]) {
        const bool slice = nal_type(n) == 1 || nal_type(n) == 5;
        if (a == 1 && slice && slice_no++ == missing) {
          ++dropped;
          continue;
        }
        units.push_back(n);
      }
      damaged.push_back(annexb(units));
    }
    ASSERT_EQ(dropped, 1);
    std::vector<std::vector<uint8_t>> whole_then_damaged;
    for (const auto& au : f.aus) whole_then_damaged.push_back(annexb(au));
    whole_then_damaged.insert(whole_then_damaged.end(), damaged.begin(), damaged.end());
    for (std::size_t threads : {1, 4}) {
      const auto [once_count, once] = decode(damaged, threads);
      const auto [both_count, both] = decode(whole_then_damaged, threads);
      ASSERT_EQ(once_count, 8u) << "without slice " << missing;
      ASSERT_EQ(both_count, 16u) << "without slice " << missing;
      const std::vector<uint8_t> second(both.end() - static_cast<std::ptrdiff_t>(once.size()), both.end());
      EXPECT_TRUE(second == once) << "without slice " << missing << ", " << threads
                                  << " threads: " << first_difference(second, once, 176, 144);
    }
  }
}

TEST(H264Errors, MissingReferencePictureIsConcealedAndDecodingGoesOn) {
  const Fixture f = make_fixture("gap", "bframes=0:ref=2", 8);
  auto d = Decoder::with_threads(1);
  size_t pictures = 0;
  for (size_t i = 0; i < f.aus.size(); ++i) {
    if (i == 4) continue;  // a reference picture lost in transmission
    auto r = d.decode(annexb(f.aus[i]), i);
    ASSERT_TRUE(r) << i << ": " << r.error().to_string();
    pictures += r->size();
  }
  pictures += d.flush().size();
  EXPECT_EQ(pictures, f.aus.size() - 1);
}

TEST(H264Errors, DamagedSliceStillGivesItsPictureAndReportsOnce) {
  const Fixture f = make_fixture("damaged", "bframes=0:cabac=0", 6);
  auto d = Decoder::with_threads(1);
  size_t pictures = 0, errors = 0;
  std::string text;
  for (size_t i = 0; i < f.aus.size(); ++i) {
    auto units = f.aus[i];
    if (i == 3) {
      for (auto& n : units)
        if (nal_type(n) == 1)
          for (size_t k = n.size() / 3; k < n.size() / 3 + 6 && k < n.size(); ++k) n[k] ^= 0x5A;
    }
    auto r = d.decode(annexb(units), i);
    if (r) {
      pictures += r->size();
    } else {
      ++errors;
      text = r.error().to_string();
    }
  }
  pictures += d.flush().size();
  EXPECT_EQ(errors, 1u);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(pictures, f.aus.size());
}

}  // namespace h264_decoder_test_detail
using namespace h264_decoder_test_detail;

namespace h264_decoder_test_detail {

std::multiset<std::string> thread_names() {
  std::multiset<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names.insert(name);
  }
  return names;
}

TEST(H264Threads, PoolThreadsAreNamedByIndexAndLeaveWithTheDecoder) {
  {
    auto d = davud_video::h264::decoder::Decoder::with_threads(3);
    const auto names = thread_names();
    for (const char* n : {"h264-0", "h264-1", "h264-2"}) EXPECT_EQ(names.count(n), 1u) << n;
    EXPECT_EQ(names.count("h264-3"), 0u);
  }
  // A joined thread's entry under /proc can outlive the join by a moment on
  // a busy machine: its leaving is waited for.
  const auto left = [] {
    for (int i = 0; i < 200 && thread_names().count("h264-0") != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return thread_names().count("h264-0") == 0;
  };
  EXPECT_TRUE(left()) << "the pool's threads leave with the decoder";
  auto single = davud_video::h264::decoder::Decoder::with_threads(1);
  EXPECT_TRUE(left()) << "one thread decodes on the caller's thread";
}

// The nice value of each thread named `name` (Linux keeps one per thread).
std::vector<int> nice_of_threads(const std::string& name) {
  std::vector<int> values;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(entry.path() / "comm");
    std::string n;
    std::getline(comm, n);
    if (n != name) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream after(text.substr(text.rfind(')') + 1));
    std::string field;
    for (int i = 0; i < 17 && after >> field; ++i) {
    }
    values.push_back(std::stoi(field));  // the 19th field of the line
  }
  return values;
}

// Decoding gives way to the audio: the pool's threads run five nice steps
// below the thread that made the decoder (set as each thread starts, so
// that is waited for).
TEST(H264Threads, PoolThreadsRunNicerThanTheirMaker) {
  errno = 0;
  const int own = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  ASSERT_EQ(errno, 0);
  const int expected = std::min(own + 5, 19);
  auto d = davud_video::h264::decoder::Decoder::with_threads(2);
  std::vector<int> seen;
  for (int i = 0; i < 500; ++i) {
    seen = nice_of_threads("h264-0");
    const auto second = nice_of_threads("h264-1");
    seen.insert(seen.end(), second.begin(), second.end());
    if (seen.size() == 2 && std::all_of(seen.begin(), seen.end(), [&](int v) { return v == expected; })) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(seen, std::vector<int>(2, expected));
  EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())), own) << "the caller keeps its own";
}

// Without a count the decoder takes a thread for each processor it may run on,
// not one for each processor of the machine (a movie opened under a CPU set of
// two decoded on as many threads as the machine has).
TEST(H264Threads, WithoutACountTheDecoderTakesTheProcessorsItMayRunOn) {
  for (const std::size_t n : {1, 2, 3}) {
    const davud_testing::FirstProcessors only(n);
    if (!only.held()) continue;
    const davud_video::h264::decoder::Decoder decoder;
    EXPECT_EQ(decoder.threads(), n);
  }
}

}  // namespace h264_decoder_test_detail

namespace h264_decoder_test_detail {

// A hand-made Baseline picture of two macroblocks: an I_PCM macroblock and
// an Intra16x16 DC macroblock predicted from it, whose empty DC block is
// coded with the table that the PCM neighbour's count of 16 selects.
TEST(H264Pcm, PcmMacroblockAndItsNeighbourDecodeLikeLibavcodec) {
  using h264_test::BitWriter;
  BitWriter sps;
  sps.bits(66, 8);
  sps.bits(0, 8);
  sps.bits(30, 8);
  sps.ue(0);
  sps.ue(0);  // log2_max_frame_num_minus4
  sps.ue(2);  // pic_order_cnt_type
  sps.ue(1);  // max_num_ref_frames
  sps.bit(0);
  sps.ue(1);  // two macroblocks wide
  sps.ue(0);  // one high
  sps.bit(1);
  sps.bit(1);
  sps.bit(0);
  sps.bit(0);
  BitWriter pps;
  pps.ue(0);
  pps.ue(0);
  pps.bit(0);
  pps.bit(0);
  pps.ue(0);
  pps.ue(0);
  pps.ue(0);
  pps.bit(0);
  pps.bits(0, 2);
  pps.se(0);
  pps.se(0);
  pps.se(0);
  pps.bit(1);  // deblocking filter control present
  pps.bit(0);
  pps.bit(0);
  BitWriter sl;
  sl.ue(0);     // first_mb_in_slice
  sl.ue(7);     // I
  sl.ue(0);     // pps
  sl.bits(0, 4);  // frame_num
  sl.ue(0);     // idr_pic_id
  sl.bit(0);    // no_output_of_prior_pics_flag
  sl.bit(0);    // long_term_reference_flag
  sl.se(0);     // slice_qp_delta: QP 26
  sl.ue(0);     // deblocking on
  sl.se(0);
  sl.se(0);
  sl.ue(25);    // I_PCM
  while (sl.used != 8) sl.bit(0);
  uint32_t seed = 7;
  for (int i = 0; i < 384; ++i) {
    seed = seed * 1103515245u + 12345u;
    sl.bits(16 + (seed >> 16) % 200, 8);
  }
  sl.ue(3);     // I_16x16, DC prediction, no coded block pattern
  sl.ue(0);     // intra_chroma_pred_mode DC
  sl.se(0);     // mb_qp_delta
  sl.bits(3, 6);  // coeff_token "000011": no coefficient, with nC 16
  std::vector<std::vector<uint8_t>> units = {h264_test::nal_unit(0x67, sps.finish()),
                                             h264_test::nal_unit(0x68, pps.finish()),
                                             h264_test::nal_unit(0x65, sl.finish())};
  const auto stream = annexb(units);
  const std::string path = tmp_path("pcm.h264");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
  const auto theirs = reference_yuv(path);
  ASSERT_EQ(theirs.size(), 32u * 16u * 3u / 2u);
  std::string error;
  const auto ours = decode_all(stream, 1, &error);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(ours == theirs) << first_difference(ours, theirs, 32, 16);
}

}  // namespace h264_decoder_test_detail
