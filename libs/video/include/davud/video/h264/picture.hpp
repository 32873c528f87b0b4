#pragma once
// Decoded pictures shared between the decoder, its reference lists and the
// output queue. Samples and motion are written by the picture's own decoding
// and read by later pictures once the picture is published.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace davud_video::h264::picture {

// A plane's storage. One of several megabytes goes on huge pages where the
// system gives them on request: a 2160p frame's samples and motion take
// some 22 MB, in 4 KB pages 5,500 first-touch faults a frame and a page
// for every row a prediction reads from a reference frame.
void* allocate_plane(std::size_t bytes);
void free_plane(void* plane, std::size_t bytes) noexcept;

// Storage whose elements are made unset (not zeroed) when it grows: a frame
// for a new picture is filled by that picture's decoding thread, so the
// thread that makes the frame neither writes nor first touches its pages.
template <class T>
struct UnsetAllocator : std::allocator<T> {
  using value_type = T;
  UnsetAllocator() = default;
  template <class U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
  template <class U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  T* allocate(std::size_t n) { return static_cast<T*>(allocate_plane(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { free_plane(p, n * sizeof(T)); }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

template <class T>
using Plane = std::vector<T, UnsetAllocator<T>>;

struct Frame {
  // Every sample, motion vector and flag as in a picture nothing was decoded into.
  Frame(uint32_t mb_width, uint32_t mb_height, uint32_t id, int32_t poc);
  // Storage only, not yet written: the picture's own decoding sets it as
  // the constructor above would (clear_if_renewed, on the decoding thread).
  struct Unset {};
  Frame(uint32_t mb_width, uint32_t mb_height, uint32_t id, int32_t poc, Unset);

  uint32_t mb_width, mb_height, width, height, chroma_width, chroma_height;
  uint32_t id;
  int32_t poc;
  Plane<uint8_t> y, u, v;
  // Motion per 4x4 block, raster over the picture (mb_width * 4 columns).
  Plane<int16_t> mv[2];     // x, y pairs
  Plane<int8_t> ref_idx[2];  // -1: list unused
  Plane<uint32_t> ref_id[2]; // id of the frame referenced, ~0 for none
  Plane<uint8_t> mb_intra;   // per macroblock

  // The same frame for a new picture of its size, once nothing else holds
  // it: a new id and order value, no row published. Its mb_intra is set as
  // a new frame's by clear_if_renewed, which the picture's own decoding
  // calls first, so that the clearing runs on the decoding thread; true
  // means its samples are still to be set so, with clear_sample_rows, a
  // macroblock row at a time just before anything is written into the row
  // (then the decoding's writes find the row in the cache instead of the
  // whole picture's clearing having pushed it out). Its motion is not set:
  // each macroblock decoded sets its own first, and one that no slice
  // decodes is intra (mb_intra 1), whose motion is never read. A frame made
  // Unset and never decoded into yet has its samples and motion set at once.
  void renew(uint32_t id, int32_t poc);
  bool clear_if_renewed();
  // Macroblock rows [first, end) of the samples as in a new frame.
  void clear_sample_rows(uint32_t first, uint32_t end);

  // Samples become readable once published, in luma lines (set in order,
  // never taken back): with n lines published, luma lines below n, chroma
  // lines below n / 2 and the motion of the macroblock rows that any of the
  // n lines falls in are final. A picture publishes a row's upper lines
  // before its lowest ones, which the filtering of the next row still changes.
  void publish_lines(uint32_t lines);
  // Every prediction from a reference asks first: lines already published
  // return at once, without a call.
  void wait_lines(uint32_t lines) const {
    if (published_lines() >= (lines < height ? lines : height)) return;
    wait_for_lines(lines);
  }
  // Whole macroblock rows.
  void publish_rows(uint32_t rows) { publish_lines(rows * 16); }
  void wait_rows(uint32_t rows) const { wait_lines(rows * 16); }
  bool complete() const { return published_lines() >= height; }
  uint32_t published_lines() const { return published_.load(std::memory_order_acquire); }
  // Macroblock rows of which some line is published.
  uint32_t rows_begun() const { return (published_lines() + 15) / 16; }
  // The rows from macroblock row `from` on become mid-grey (every sample
  // 128), with no motion and no references, as in a frame nothing was
  // decoded into, and every row is published.
  void publish_grey_from(uint32_t from);

  // Luma of the crop rectangle and chroma from (x/2, y/2) with halves rounded
  // up, each line once it is published (waiting for it).
  void copy_cropped(uint32_t x, uint32_t y, uint32_t w, uint32_t h, std::vector<uint8_t>& oy,
                    std::vector<uint8_t>& ou, std::vector<uint8_t>& ov) const;

 private:
  void wait_for_lines(uint32_t lines) const;  // blocks until they are published
  void allocate();
  void clear();

  std::atomic<uint32_t> published_{0};
  // What the picture's decoding sets first: nothing, the samples and
  // mb_intra (renewed), or everything (made Unset).
  enum class Pending : uint8_t { kNothing, kSamples, kAll };
  Pending pending_ = Pending::kNothing;
};

using FramePtr = std::shared_ptr<Frame>;

struct RefPic {
  FramePtr frame;
  bool long_term = false;
};

}  // namespace davud_video::h264::picture
