#include "davud/video/h264/picture.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <new>

namespace davud_video::h264::picture {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below two huge pages a plane stays on ordinary ones.
constexpr std::size_t kHugeFrom = 2 * kHugePage;

// A picture mostly waits for the row its reference is decoding at that
// moment, a fraction of a row's decoding away (some 60 us at 1080p), while
// a thread that sleeps wakes some 30 us after the notification, 100 us and
// more on a virtual machine: every such wait would add that to the lag
// between the pictures decoded together. A thread that waits for no more
// than kWatchedLines watches the count for up to kWatchBeforeSleep first;
// one that waits for more (a whole picture) sleeps at once.
constexpr uint32_t kWatchedLines = 32;
constexpr auto kWatchBeforeSleep = std::chrono::microseconds(100);

// A hint to the processor that this thread only watches a value.
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace

void* allocate_plane(std::size_t bytes) {
  if (bytes < kHugeFrom) return ::operator new(bytes);
  void* plane = ::operator new(bytes, std::align_val_t{kHugePage});
  // Advice only: where huge pages are off, the plane is an ordinary one.
  (void)::madvise(plane, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
  return plane;
}

void free_plane(void* plane, std::size_t bytes) noexcept {
  if (bytes < kHugeFrom) {
    ::operator delete(plane);
  } else {
    ::operator delete(plane, std::align_val_t{kHugePage});
  }
}

Frame::Frame(uint32_t mbw, uint32_t mbh, uint32_t id_, int32_t poc_) : Frame(mbw, mbh, id_, poc_, Unset{}) {
  clear();
  pending_ = Pending::kNothing;
}

Frame::Frame(uint32_t mbw, uint32_t mbh, uint32_t id_, int32_t poc_, Unset)
    : mb_width(mbw),
      mb_height(mbh),
      width(mbw * 16),
      height(mbh * 16),
      chroma_width(mbw * 8),
      chroma_height(mbh * 8),
      id(id_),
      poc(poc_) {
  allocate();
  pending_ = Pending::kAll;
}

void Frame::renew(uint32_t id_, int32_t poc_) {
  id = id_;
  poc = poc_;
  published_.store(0, std::memory_order_relaxed);
  if (pending_ == Pending::kNothing) pending_ = Pending::kSamples;
}

bool Frame::clear_if_renewed() {
  const Pending pending = pending_;
  pending_ = Pending::kNothing;
  if (pending == Pending::kAll) {
    clear();
    return false;
  }
  if (pending == Pending::kNothing) return false;
  // Motion is left as it is: every macroblock a slice decodes sets its own,
  // and one that none decodes counts as intra, whose motion nothing reads.
  std::fill(mb_intra.begin(), mb_intra.end(), uint8_t{1});
  return true;
}

void Frame::clear_sample_rows(uint32_t first, uint32_t end) {
  end = std::min(end, mb_height);
  if (first >= end) return;
  const size_t luma = size_t{width} * 16, chroma = size_t{chroma_width} * 8;
  std::memset(y.data() + first * luma, 0, (end - first) * luma);
  std::memset(u.data() + first * chroma, 128, (end - first) * chroma);
  std::memset(v.data() + first * chroma, 128, (end - first) * chroma);
}

void Frame::allocate() {
  y.resize(static_cast<size_t>(width) * height);
  u.resize(static_cast<size_t>(chroma_width) * chroma_height);
  v.resize(static_cast<size_t>(chroma_width) * chroma_height);
  const size_t n4 = static_cast<size_t>(mb_width) * 4 * mb_height * 4;
  for (int l = 0; l < 2; ++l) {
    mv[l].resize(n4 * 2);
    ref_idx[l].resize(n4);
    ref_id[l].resize(n4);
  }
  mb_intra.resize(static_cast<size_t>(mb_width) * mb_height);
}

void Frame::clear() {
  std::fill(y.begin(), y.end(), uint8_t{0});
  std::fill(u.begin(), u.end(), uint8_t{128});
  std::fill(v.begin(), v.end(), uint8_t{128});
  for (int l = 0; l < 2; ++l) {
    std::fill(mv[l].begin(), mv[l].end(), int16_t{0});
    std::fill(ref_idx[l].begin(), ref_idx[l].end(), int8_t{-1});
    std::fill(ref_id[l].begin(), ref_id[l].end(), ~uint32_t{0});
  }
  std::fill(mb_intra.begin(), mb_intra.end(), uint8_t{1});
}

void Frame::publish_lines(uint32_t lines) {
  published_.store(std::min(lines, height), std::memory_order_release);
  published_.notify_all();
}

void Frame::publish_grey_from(uint32_t from) {
  from = std::min(from, mb_height);
  const auto fill_rows = [](auto& plane, size_t row_length, size_t first, size_t end, auto value) {
    std::fill(plane.begin() + static_cast<std::ptrdiff_t>(std::min(first * row_length, plane.size())),
              plane.begin() + static_cast<std::ptrdiff_t>(std::min(end * row_length, plane.size())), value);
  };
  fill_rows(y, width, size_t{from} * 16, size_t{mb_height} * 16, uint8_t{128});
  fill_rows(u, chroma_width, size_t{from} * 8, size_t{mb_height} * 8, uint8_t{128});
  fill_rows(v, chroma_width, size_t{from} * 8, size_t{mb_height} * 8, uint8_t{128});
  // Motion is kept per 4x4 block: four block rows to a macroblock row.
  const size_t blocks = size_t{mb_width} * 4;
  for (int list = 0; list < 2; ++list) {
    fill_rows(mv[list], blocks * 2, size_t{from} * 4, size_t{mb_height} * 4, int16_t{0});
    fill_rows(ref_idx[list], blocks, size_t{from} * 4, size_t{mb_height} * 4, int8_t{-1});
    fill_rows(ref_id[list], blocks, size_t{from} * 4, size_t{mb_height} * 4, ~uint32_t{0});
  }
  // As a frame that nothing was decoded into.
  fill_rows(mb_intra, mb_width, from, mb_height, uint8_t{1});
  publish_rows(mb_height);
}

void Frame::wait_for_lines(uint32_t lines) const {
  lines = std::min(lines, height);
  if (lines - std::min(lines, published_.load(std::memory_order_relaxed)) <= kWatchedLines) {
    const auto until = std::chrono::steady_clock::now() + kWatchBeforeSleep;
    for (unsigned n = 1;; ++n) {
      if (published_.load(std::memory_order_acquire) >= lines) return;
      relax();
      if (n % 32 == 0 && std::chrono::steady_clock::now() >= until) break;
    }
  }
  for (;;) {
    const uint32_t have = published_.load(std::memory_order_acquire);
    if (have >= lines) return;
    published_.wait(have, std::memory_order_acquire);
  }
}

namespace {

// Rows [first, first + h) of columns [x, x + w) of a plane `stride` wide.
// Full rows lie one after another: one copy, into a plane that a new vector
// gets without first being zeroed.
void copy_rows(const Plane<uint8_t>& plane, uint32_t stride, uint32_t x, uint32_t first, uint32_t w, uint32_t h,
               std::vector<uint8_t>& out) {
  const uint8_t* from = plane.data() + static_cast<size_t>(first) * stride + x;
  if (w == stride) {
    out.assign(from, from + static_cast<size_t>(w) * h);
    return;
  }
  out.resize(static_cast<size_t>(w) * h);
  for (uint32_t r = 0; r < h; ++r)
    std::memcpy(out.data() + static_cast<size_t>(r) * w, from + static_cast<size_t>(r) * stride, w);
}

}  // namespace

void Frame::copy_cropped(uint32_t x, uint32_t yy, uint32_t w, uint32_t h, std::vector<uint8_t>& oy,
                         std::vector<uint8_t>& ou, std::vector<uint8_t>& ov) const {
  const uint32_t cw = w - w / 2, ch = h - h / 2, cx = x / 2, cy = yy / 2;
  const size_t luma = static_cast<size_t>(w) * h, chroma = static_cast<size_t>(cw) * ch;
  if (oy.size() != luma || ou.size() != chroma || ov.size() != chroma) {
    wait_rows(mb_height);
    copy_rows(y, width, x, yy, w, h, oy);
    copy_rows(u, chroma_width, cx, cy, cw, ch, ou);
    copy_rows(v, chroma_width, cx, cy, cw, ch, ov);
    return;
  }
  // Planes of the right size (handed back) take the lines as they are
  // published, a macroblock row at a time, so that the copy of a picture
  // still being decoded ends soon after its decoding does.
  const auto copy_lines = [](const Plane<uint8_t>& plane, uint32_t stride, uint32_t left, uint32_t first,
                             uint32_t end, uint32_t top, uint32_t wide, std::vector<uint8_t>& out) {
    for (uint32_t r = first; r < end; ++r)
      std::memcpy(out.data() + static_cast<size_t>(r - top) * wide, plane.data() + static_cast<size_t>(r) * stride + left,
                  wide);
  };
  uint32_t chroma_done = cy;
  for (uint32_t line = yy; line < yy + h;) {
    const uint32_t next = std::min(yy + h, (line / 16 + 1) * 16);
    wait_lines(next);
    copy_lines(y, width, x, line, next, yy, w, oy);
    const uint32_t chroma_end = std::min(cy + ch, next / 2);
    copy_lines(u, chroma_width, cx, chroma_done, chroma_end, cy, cw, ou);
    copy_lines(v, chroma_width, cx, chroma_done, chroma_end, cy, cw, ov);
    chroma_done = chroma_end;
    line = next;
  }
  // A chroma line below the luma of the crop (an odd bottom edge).
  wait_lines(2 * (cy + ch));
  copy_lines(u, chroma_width, cx, chroma_done, cy + ch, cy, cw, ou);
  copy_lines(v, chroma_width, cx, chroma_done, cy + ch, cy, cw, ov);
}

}  // namespace davud_video::h264::picture
