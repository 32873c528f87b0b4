/*
 * Opens a byte source as a Movie: it demuxes the file, picks a video track, sorts its samples into
 * showing order, and derives the duration, frame rate, picture size and way of decoding. The
 * order_, positions_ and times_ tables built here are what frame lookup and decoding rest on
 * later. An unsupported codec still opens, with decodable false and a message that is returned
 * when a frame is asked for; an unreadable file, one without a video track and one with too large
 * a picture fail to open. The file also adapts the H.264 decoder to the interface the movie uses.
 */
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <numeric>
#include <optional>

#include "davud/video/movie.h"

namespace davud_video::movie {

namespace dm = davud_media::isobmff::demux;
namespace cd = davud_media::isobmff::codec;
using davud_media::isobmff::bytes::FourCc;

namespace {

constexpr std::uint64_t max_pixels = 67'108'864;

// Changes ASCII letters only, so the result does not depend on the locale.
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

CodecNaming generic(std::string name) {
  std::string message = name + " pictures are not supported yet (H.264, ProRes and Motion JPEG are)";
  return {name, upper(name), codec::Unsupported{std::move(message)}};
}

// An "avc1" or "avc3" entry whose avcC record could not be read: the
// record's fault in the H.264 decoder's own words. Children of a visual
// sample entry start after its 78 bytes of fixed fields.
CodecNaming damaged_avc(const cd::Unknown& entry) {
  // Each child is a 4-byte big-endian size that counts its own 8-byte header, then a 4-byte type,
  // then the contents.
  constexpr std::size_t children = 78;
  std::optional<std::string> fault;
  std::size_t at = children;
  while (!fault && at + 8 <= entry.bytes.size()) {
    // Widened to 64 bits before shifting, so a high top byte cannot reach a sign bit. The bytes 00
    // 00 00 2A give 42: a header of 8 and 34 bytes of contents from at + 8.
    const std::uint64_t size = std::uint64_t{entry.bytes[at]} << 24 | std::uint64_t{entry.bytes[at + 1]} << 16 |
                               std::uint64_t{entry.bytes[at + 2]} << 8 | entry.bytes[at + 3];
    const bool avcc = FourCc(std::array<std::uint8_t, 4>{entry.bytes[at + 4], entry.bytes[at + 5], entry.bytes[at + 6],
                                                         entry.bytes[at + 7]}) == FourCc("avcC");
    // The lower bound of 8 also guarantees progress, as a child of size 0 would keep the walk in
    // place for good. The subtraction cannot wrap, because the loop condition keeps at within the
    // entry.
    const bool fits = size >= 8 && size <= entry.bytes.size() - at;
    if (avcc && !fits) {
      fault = h264::error::Error::invalid("avcC truncated").to_string();
    } else if (avcc) {
      // A throwaway decoder is given the record just for its error text. Should it accept the
      // record, the entry is still reported as truncated, since the demuxer could not read it.
      auto configured = h264::decoder::Decoder::with_threads(1).configure_avcc(
          std::span<const std::uint8_t>(entry.bytes).subspan(at + 8, static_cast<std::size_t>(size - 8)));
      fault = configured ? h264::error::Error::invalid("avcC truncated").to_string() : configured.error().to_string();
    } else if (!fits) {
      break;
    }
    at += static_cast<std::size_t>(size);
  }
  // No record at all reads as an empty one.
  if (!fault) fault = h264::decoder::Decoder::with_threads(1).configure_avcc({}).error().to_string();
  return {"h264", "H.264", codec::Unsupported{*fault}};
}

// Adds and stops at the limits of the type. Two values overflow only when their signs agree, so
// the sign of b alone tells which limit was passed.
std::int64_t add_sat(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// The program's H.264 decoder behind the frame-access interface.
class ProgramH264 final : public H264Decoding {
 public:
  // A count of 0 leaves the number of threads to the decoder's default.
  explicit ProgramH264(std::uint64_t threads)
      : decoder_(threads == 0 ? h264::decoder::Decoder() : h264::decoder::Decoder::with_threads(threads)) {
    // Pictures are converted straight from the decoder's frames.
    decoder_.set_lending(true);
  }

  std::expected<void, std::string> configure_avcc(std::span<const std::uint8_t> record) override {
    auto r = decoder_.configure_avcc(record);
    if (!r) return std::unexpected(r.error().to_string());
    return {};
  }
  std::expected<std::vector<h264::Picture>, std::string> decode(std::span<const std::uint8_t> data,
                                                                std::uint64_t id) override {
    auto r = decoder_.decode(data, id);
    if (!r) return std::unexpected(r.error().to_string());
    return std::move(*r);
  }
  std::vector<h264::Picture> flush() override { return decoder_.flush(); }
  // The other half of lending: a converted picture goes back so that the decoder can use its
  // memory again.
  void give_back(h264::Picture&& picture) override { decoder_.give_back(std::move(picture)); }

 private:
  h264::decoder::Decoder decoder_;
};

}  // namespace

// Each call of the factory makes a separate decoder owned by the caller, so a thumbnail's decoder
// shares no stream state with the one used for playback.
H264Factory program_h264() {
  return [](std::uint64_t threads) { return std::make_unique<ProgramH264>(threads); };
}

CodecNaming name_codec(const cd::SampleEntry* entry) {
  if (!entry) return {"unknown", "unknown", codec::Unsupported{"the video track has no sample description"}};
  // There is no catch-all overload, so a codec added to the variant does not compile until it is
  // given a name here.
  struct Visitor {
    const cd::SampleEntry& entry;
    CodecNaming operator()(const cd::AvcConfig& avc) const {
      std::string name = "?";
      bool supported = true;
      // Profiles with more than 8 bits or fuller chroma are refused by name. A profile not listed
      // keeps the name "?" and is still handed to the decoder, which then decides.
      switch (avc.profile) {
        case 66: name = "Baseline"; break;
        case 77: name = "Main"; break;
        case 88: name = "Extended"; break;
        case 100: name = "High"; break;
        case 110: name = "High 10"; supported = false; break;
        case 122: name = "High 4:2:2"; supported = false; break;
        case 244: name = "High 4:4:4"; supported = false; break;
        default: break;
      }
      std::string detail = "H.264 " + name;
      if (!supported) {
        return {"h264", detail, codec::Unsupported{detail + " (only 8-bit 4:2:0 H.264 is supported)"}};
      }
      // The configuration is turned back into avcC bytes, the form configure_avcc takes whenever a
      // decoder is made.
      return {"h264", detail, codec::H264{avc.to_bytes()}};
    }
    CodecNaming operator()(const cd::ProRes& p) const {
      static const std::pair<FourCc, const char*> kinds[] = {{FourCc("apco"), "422 Proxy"}, {FourCc("apcs"), "422 LT"},
                                                             {FourCc("apcn"), "422"},       {FourCc("apch"), "422 HQ"},
                                                             {FourCc("ap4h"), "4444"},      {FourCc("ap4x"), "4444 XQ"}};
      std::string kind;
      for (const auto& [code, text] : kinds) {
        if (code == p.code) kind = text;
      }
      return {"prores", "Apple ProRes " + kind, codec::ProRes{}};
    }
    CodecNaming operator()(const cd::MotionJpeg& m) const {
      // Format B does not store its pictures as ordinary JPEG streams with markers, so the JPEG
      // decoder cannot take them.
      if (m.code == FourCc("mjpb")) return generic("mjpeg");
      return {"mjpeg", "Motion JPEG", codec::Jpeg{}};
    }
    CodecNaming operator()(const cd::HevcConfig&) const { return generic("hevc"); }
    CodecNaming operator()(const cd::Av1Config&) const { return generic("av1"); }
    CodecNaming operator()(const cd::VpcConfig&) const { return generic("vp9"); }
    CodecNaming operator()(const cd::Dnx&) const { return generic("dnxhd"); }
    CodecNaming operator()(const cd::ApvConfig&) const { return generic("apv"); }
    // The variant covers sample entries of every kind of track, so audio and timecode types need
    // an answer too, although they are not expected on a video track.
    CodecNaming operator()(const cd::AacConfig&) const { return generic("aac"); }
    CodecNaming operator()(const cd::MpegAudio&) const { return generic("mp3"); }
    CodecNaming operator()(const cd::PcmConfig&) const { return generic("pcm"); }
    CodecNaming operator()(const cd::Alac&) const { return generic("alac"); }
    CodecNaming operator()(const cd::OpusConfig&) const { return generic("opus"); }
    CodecNaming operator()(const cd::FlacConfig&) const { return generic("flac"); }
    CodecNaming operator()(const cd::Ac3&) const { return generic("ac3"); }
    CodecNaming operator()(const cd::Eac3&) const { return generic("eac3"); }
    CodecNaming operator()(const cd::Timecode&) const { return generic("timecode"); }
    CodecNaming operator()(const cd::Unknown& unknown) const {
      // These types normally arrive as AvcConfig; reaching this overload means their configuration
      // was not understood.
      if (unknown.fourcc == FourCc("avc1") || unknown.fourcc == FourCc("avc3")) {
        return damaged_avc(unknown);
      }
      return generic("unknown");
    }
  };
  return std::visit(Visitor{*entry}, entry->codec);
}

nlohmann::ordered_json to_json(const MovieInfo& info) {
  // The ordered variant writes the keys in the order they are set below.
  nlohmann::ordered_json j;
  j["width"] = info.width;
  j["height"] = info.height;
  j["pixel_aspect"] = info.pixel_aspect;
  j["duration"] = info.duration;
  j["frame_rate"] = info.frame_rate;
  j["frame_count"] = info.frame_count;
  j["codec"] = info.codec;
  j["codec_detail"] = info.codec_detail;
  j["decodable"] = info.decodable;
  j["has_audio"] = info.has_audio;
  j["quicktime"] = info.quicktime;
  return j;
}

std::expected<Movie, VideoError> Movie::open_source(std::shared_ptr<const davud_media::source::ByteSource> source) {
  auto demuxed = dm::open(*source);
  if (!demuxed) return std::unexpected(VideoError::unreadable(demuxed.error().to_string()));

  Movie movie;
  movie.file_ = std::move(*demuxed);
  const auto& tracks = movie.file_.tracks;
  std::optional<std::size_t> chosen;
  // Enabled video tracks with samples come first; the second loop settles for a disabled one, so a
  // file whose only video track is switched off still opens. An empty track is never chosen, which
  // the use of front() below depends on.
  for (std::size_t i = 0; i < tracks.size() && !chosen; ++i) {
    if (tracks[i].kind == dm::TrackKind::Video && tracks[i].enabled && !tracks[i].samples.empty()) chosen = i;
  }
  for (std::size_t i = 0; i < tracks.size() && !chosen; ++i) {
    if (tracks[i].kind == dm::TrackKind::Video && !tracks[i].samples.empty()) chosen = i;
  }
  if (!chosen) return std::unexpected(VideoError::no_video_track());
  const dm::Track& track = tracks[*chosen];
  MovieInfo& info = movie.info_;
  info.has_audio = std::any_of(tracks.begin(), tracks.end(), [](const dm::Track& t) {
    return t.kind == dm::TrackKind::Audio && !t.samples.empty();
  });
  info.quicktime = movie.file_.quicktime;

  // A timescale of 0 is read as 1 to avoid dividing by zero.
  const double timescale = track.timescale == 0 ? 1.0 : static_cast<double>(track.timescale);
  const std::size_t n = track.samples.size();
  const auto tick = [&](const dm::Sample& s) { return add_sat(s.cts, track.edit_offset); };
  movie.order_.resize(n);
  std::iota(movie.order_.begin(), movie.order_.end(), std::uint64_t{0});
  // Samples are stored in decoding order and shown by cts. For cts 0, 3, 1, 2, order_ becomes 0,
  // 2, 3, 1 and positions_, its inverse, 0, 3, 1, 2. The stable sort leaves samples of equal cts
  // in decoding order.
  std::stable_sort(movie.order_.begin(), movie.order_.end(),
                   [&](std::uint64_t a, std::uint64_t b) { return track.samples[a].cts < track.samples[b].cts; });
  movie.positions_.resize(n);
  movie.times_.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    movie.positions_[movie.order_[k]] = k;
    // The times come out ascending, as the binary search in frame_index_at requires.
    movie.times_[k] = static_cast<double>(tick(track.samples[movie.order_[k]])) / timescale;
  }
  // The duration starts at 0, or at the first frame if that lies before 0: frames from -0.5 to 10
  // last 10.5 seconds, and frames from 0.5 to 10.5 also count 10.5.
  const double first = std::min(movie.times_.front(), 0.0);
  std::int64_t end = std::numeric_limits<std::int64_t>::min();
  for (const dm::Sample& s : track.samples) {
    // The latest end over all samples is taken, because the sample shown last need not be the one
    // that ends last.
    end = std::max(end, add_sat(tick(s), static_cast<std::int64_t>(s.duration)));
  }
  const double duration = static_cast<double>(end) / timescale - first;
  info.duration = duration > 0 ? duration : 0.0;

  std::vector<std::uint32_t> durations;
  for (const dm::Sample& s : track.samples) {
    if (s.duration != 0) durations.push_back(s.duration);
  }
  std::sort(durations.begin(), durations.end());
  std::optional<std::uint32_t> best;
  // Finds the most common duration by measuring runs in the sorted list, so a few odd samples do
  // not shift the rate. Durations 1001, 1001, 1001, 2002 at timescale 30000 give 30000 / 1001,
  // about 29.97. The strict comparison lets the shorter duration win a tie.
  std::size_t best_run = 0;
  for (std::size_t i = 0; i < durations.size();) {
    std::size_t j = i;
    while (j < durations.size() && durations[j] == durations[i]) ++j;
    if (j - i > best_run) {
      best_run = j - i;
      best = durations[i];
    }
    i = j;
  }
  if (best) {
    info.frame_rate = timescale / *best;
  } else {
    // Reached only when all samples have duration 0; the rate is then the average over the movie,
    // or 0 without a length.
    info.frame_rate = info.duration > 0 ? static_cast<double>(n) / info.duration : 0.0;
  }
  info.frame_count = n;

  const cd::SampleEntry* entry = track.sample_entries.empty() ? nullptr : &track.sample_entries.front();
  info.width = track.width;
  info.height = track.height;
  if (entry && entry->video) {
    // The coded size replaces the track's size only when both sides are known, so the two sources
    // are never mixed.
    if (entry->video->width != 0 && entry->video->height != 0) {
      info.width = entry->video->width;
      info.height = entry->video->height;
    }
    if (const auto& pasp = entry->video->pixel_aspect; pasp && pasp->h_spacing != 0 && pasp->v_spacing != 0) {
      info.pixel_aspect = static_cast<double>(pasp->h_spacing) / pasp->v_spacing;
    }
  }
  CodecNaming naming = name_codec(entry);
  info.codec = naming.codec;
  info.codec_detail = naming.detail;
  // Read before naming.decoding is moved into the movie below.
  info.decodable = !std::holds_alternative<codec::Unsupported>(naming.decoding);
  // The product is taken in 64 bits, and the limit holds for codecs that cannot be decoded as
  // well.
  if (std::uint64_t{info.width} * info.height > max_pixels) {
    return std::unexpected(
        VideoError::unsupported(fmt::format("{}x{} is larger than DAVUD decodes", info.width, info.height)));
  }
  movie.codec_ = std::move(naming.decoding);
  // Kept as an index and not a pointer, so it stays valid when the Movie is moved.
  movie.track_ = *chosen;
  // The movie shares ownership of the source because samples are read from it later, one at a
  // time, as frames are asked for.
  movie.source_ = std::move(source);
  return movie;
}

}  // namespace davud_video::movie
