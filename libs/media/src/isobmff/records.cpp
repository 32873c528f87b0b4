/*
 * Limits how many samples a file may expand to, builds each track's lookup tables and copies a
 * sample's bytes out of a source. A budget starts from the file length and is drawn down through
 * take. Once a track's samples are final, finish_indexes derives the sync list and the
 * presentation order from them, and sync_sample_before answers from that list, so a later change
 * to the samples leaves both stale. read_sample needs neither index, only the stored offset and
 * size.
 */
#include <algorithm>
#include <numeric>

#include "davud/media/isobmff/demux.h"

namespace davud_media::isobmff::demux {

SampleBudget SampleBudget::make(std::uint64_t file_len) {
  SampleBudget budget;
  // One sample per four bytes of file, held between the two bounds: 40,000,000 bytes give
  // 10,000,000 samples, while 1,000 bytes still give 1,048,576.
  budget.samples_left = std::min<std::uint64_t>(std::max<std::uint64_t>(file_len / 4, 1'048'576), 67'108'864);
  budget.bytes_left = file_len;
  return budget;
}

std::expected<void, Error> SampleBudget::take(std::uint64_t n) {
  if (n > samples_left) return std::unexpected(Error(error::LimitExceeded{"sample count"}));
  samples_left -= n;
  return {};
}

std::uint32_t Track::sync_sample_before(std::uint32_t index) const {
  // upper_bound finds the first entry above index, so the one before it is at or below: with {0,
  // 30, 60}, both 30 and 45 give 30.
  const auto it = std::upper_bound(sync_samples.begin(), sync_samples.end(), index);
  if (it == sync_samples.begin()) return 0;
  return *(it - 1);
}

void Track::finish_indexes() {
  sync_samples.clear();
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i].sync) sync_samples.push_back(static_cast<std::uint32_t>(i));
  }
  presentation_order.resize(samples.size());
  std::iota(presentation_order.begin(), presentation_order.end(), std::uint32_t{0});
  // Stable, so samples with equal cts keep their decode order; cts values 0, 300, 100 give the
  // order 0, 2, 1.
  std::stable_sort(presentation_order.begin(), presentation_order.end(),
                   [this](std::uint32_t a, std::uint32_t b) { return samples[a].cts < samples[b].cts; });
}

std::expected<std::vector<std::uint8_t>, Error> Mp4File::read_sample(const source::ByteSource& source,
                                                                     std::size_t track_index,
                                                                     std::size_t sample_index) const {
  if (track_index >= tracks.size()) return std::unexpected(Error(error::TrackIndex{track_index}));
  const Track& track = tracks[track_index];
  if (sample_index >= track.samples.size()) return std::unexpected(Error(error::SampleIndex{sample_index}));
  const Sample& sample = track.samples[sample_index];
  std::uint64_t end = 0;
  if (__builtin_add_overflow(sample.offset, std::uint64_t{sample.size}, &end)) {
    return std::unexpected(Error(error::Truncated{"sample"}));
  }
  // Checked before the buffer is allocated, so a size that the source cannot hold costs no memory.
  if (end > source.len()) return std::unexpected(Error(error::Truncated{"sample data"}));
  std::vector<std::uint8_t> data(sample.size);
  if (auto read = source.read_at(sample.offset, data); !read) return std::unexpected(Error(read.error()));
  return data;
}

}  // namespace davud_media::isobmff::demux
