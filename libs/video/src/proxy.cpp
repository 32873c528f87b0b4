#include "davud/video/proxy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <variant>

#include "davud/anchored/descriptor.h"
#include "davud/video/jpeg.h"

namespace davud_video::proxy {

namespace {

constexpr std::uint8_t magic[4] = {'K', 'P', 'X', 'Y'};
constexpr std::uint64_t max_count = 10'000'000;

void put_le(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t get_le(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

std::string system_error(int error_number) { return std::strerror(error_number); }

// The bytes of a file being written, as the writer takes them.
std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The file being written, behind an 8,192-byte buffer. Failures are the
// system's errors, as davud_anchored::write_all gives them.
class BufferedFile {
 public:
  // Writes into the temporary's descriptor, which the temporary keeps.
  explicit BufferedFile(int fd) : fd_(fd) { buffer_.reserve(capacity); }
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  std::error_code write(std::span<const std::uint8_t> bytes) {
    if (buffer_.size() + bytes.size() > capacity) {
      if (auto error = flush()) return error;
      if (bytes.size() >= capacity) return davud_anchored::write_all(fd_, as_text(bytes));
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return {};
  }
  std::error_code flush() {
    const std::error_code error = davud_anchored::write_all(fd_, as_text(buffer_));
    buffer_.clear();
    return error;
  }

 private:
  static constexpr std::size_t capacity = 8192;

  int fd_ = -1;
  std::vector<std::uint8_t> buffer_;
};

struct Shared {
  std::mutex output_lock;
  BufferedFile* output = nullptr;
  std::uint64_t position = 8;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> table;
  std::mutex error_lock;
  std::optional<VideoError> first_error;

  void fail(VideoError error) {
    std::lock_guard lock(error_lock);
    if (!first_error) first_error = std::move(error);
  }
};

// The threads each writer of an H.264 movie decodes on, at the least. Each
// writer holds a decoder with its own reference pictures (some 12 MB each at
// 2160p), and a group of pictures is the least a writer can be given: eight
// single-threaded writers of a 2160p movie on four cores took a tenth longer
// than two writers of four threads, their pictures crowding each other out
// of the caches and the last groups left to a few of them.
constexpr std::uint64_t threads_per_decoding_writer = 4;

// An H.264 picture is decoded from the sync sample before it, so a writer
// whose range starts elsewhere first decodes pictures another writer makes.
// The ranges of an H.264 movie start at sync samples instead, each picture
// is decoded once, and a writer decodes on its share of the writers' threads.
std::vector<std::pair<std::uint64_t, std::uint64_t>> decoding_ranges(const movie::Movie& movie, std::uint64_t count,
                                                                     std::uint64_t workers) {
  if (!std::holds_alternative<movie::codec::H264>(movie.codec()) || movie.track() >= movie.file().tracks.size() ||
      movie.order().size() < count || movie.positions().empty()) {
    return worker_ranges(count, workers);
  }
  const std::uint64_t writers = std::clamp<std::uint64_t>(workers, 1, 16) / threads_per_decoding_writer;
  const auto even = worker_ranges(count, std::max<std::uint64_t>(writers, 1));
  const auto& track = movie.file().tracks[movie.track()];
  std::vector<std::uint64_t> starts{0};
  for (const auto& [first, last] : even) {
    if (first == 0 || first >= count) continue;
    const std::uint64_t sync = track.sync_sample_before(static_cast<std::uint32_t>(movie.order()[first]));
    if (sync >= movie.positions().size()) continue;
    const std::uint64_t at = movie.positions()[sync];
    if (at > starts.back() && at < count) starts.push_back(at);
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    ranges.emplace_back(starts[i], i + 1 < starts.size() ? starts[i + 1] : count);
  }
  return ranges;
}

// Writes a picture's JPEG and its table entry, or leaves the entry empty
// for a picture that could not be made, and counts it; false when the file
// could not be written.
bool store(const movie::Frame* picture, std::uint64_t p, Shared& shared, std::atomic<std::uint32_t>& progress) {
  std::optional<std::vector<std::uint8_t>> encoded;
  if (picture != nullptr) {
    if (auto made = jpeg(*picture)) encoded = std::move(*made);
  }
  if (encoded) {
    std::lock_guard lock(shared.output_lock);
    const std::uint64_t offset = shared.position;
    if (shared.output->write(*encoded)) {
      shared.fail(VideoError::unreadable("could not write the light copy"));
      return false;
    }
    shared.position += encoded->size();
    const bool fits = encoded->size() <= 0xFFFFFFFFu;
    shared.table[p] = {offset, fits ? static_cast<std::uint32_t>(encoded->size()) : 0};
  }
  progress.fetch_add(1);
  return true;
}

// The JPEG encoding of a writer that has threads to spare, on a thread of
// its own, so that the next picture decodes and converts meanwhile. At most
// two pictures wait; the last one encoded is kept for the writer to take
// back; the destructor stores those still waiting, unless the copy was
// stopped.
class EncodeStage {
 public:
  EncodeStage(Shared& shared, std::atomic<std::uint32_t>& progress, const std::atomic<bool>& stop)
      : shared_(shared), progress_(progress), stop_(stop), thread_([this] { run(); }) {}
  EncodeStage(const EncodeStage&) = delete;
  EncodeStage& operator=(const EncodeStage&) = delete;
  ~EncodeStage() {
    {
      std::lock_guard lock(mu_);
      finished_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // Hands over picture p (none when it could not be made); false once the
  // file could not be written.
  bool push(std::uint64_t p, std::shared_ptr<const movie::Frame> picture) {
    std::unique_lock lock(mu_);
    changed_.wait(lock, [&] { return waiting_.size() < 2 || failed_; });
    if (failed_) return false;
    waiting_.emplace_back(p, std::move(picture));
    lock.unlock();
    changed_.notify_all();
    return true;
  }

  // The picture last encoded, if the writer has not taken it yet.
  std::shared_ptr<const movie::Frame> take_encoded() {
    std::lock_guard lock(mu_);
    return std::move(encoded_);
  }

 private:
  void run() {
    for (;;) {
      std::pair<std::uint64_t, std::shared_ptr<const movie::Frame>> next;
      {
        std::unique_lock lock(mu_);
        changed_.wait(lock, [&] { return finished_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        next = std::move(waiting_.front());
        waiting_.pop_front();
      }
      changed_.notify_all();
      if (stop_.load(std::memory_order_relaxed)) continue;
      if (!store(next.second.get(), next.first, shared_, progress_)) {
        std::lock_guard lock(mu_);
        failed_ = true;
        waiting_.clear();
        changed_.notify_all();
      } else if (next.second) {
        std::lock_guard lock(mu_);
        encoded_ = std::move(next.second);
      }
    }
  }

  Shared& shared_;
  std::atomic<std::uint32_t>& progress_;
  const std::atomic<bool>& stop_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<std::pair<std::uint64_t, std::shared_ptr<const movie::Frame>>> waiting_;
  std::shared_ptr<const movie::Frame> encoded_;
  bool finished_ = false;
  bool failed_ = false;
  std::thread thread_;  // declared last: started once the rest is in place
};

// `threads`: the writer's share of the writers' threads. With more than one,
// its pictures decode on that many decoder threads, convert on the
// data-parallel pool and encode on a thread of their own.
void work(const OpenMovie& open, std::uint64_t first, std::uint64_t last, std::uint32_t out_w, std::uint32_t out_h,
          std::uint64_t threads, Shared& shared, std::atomic<std::uint32_t>& progress, const std::atomic<bool>& stop) {
  auto movie = open();
  if (!movie) {
    shared.fail(std::move(movie.error()));
    return;
  }
  movie->set_cache_frames(2);
  movie->set_parallel_conversion(threads > 1);
  std::optional<EncodeStage> stage;
  if (threads > 1) {
    try {
      stage.emplace(shared, progress, stop);
    } catch (const std::system_error&) {
      stage.reset();  // encoded on this thread instead
    }
  }
  // With its encoding on a thread of its own, the writer's thread mostly
  // waits for its decoder, which then takes one more thread: a 2160p H.264
  // copy on three cores took 9 % longer with the writer's two threads
  // decoding, both busy throughout, the writer's own one busy a third.
  movie->set_decode_threads(stage ? threads + 1 : threads);
  for (std::uint64_t p = first; p < last; ++p) {
    if (stop.load(std::memory_order_relaxed)) return;
    // The pixels of a picture written are those the next is converted into.
    if (stage) movie->reuse(stage->take_encoded());
    std::shared_ptr<const movie::Frame> picture;
    if (auto frame = movie->frame_fitted(p, out_w, out_h)) picture = std::move(*frame);
    if (stage) {
      if (!stage->push(p, std::move(picture))) return;
    } else if (!store(picture.get(), p, shared, progress)) {
      return;
    } else {
      movie->reuse(std::move(picture));
    }
  }
}

}  // namespace

std::vector<std::pair<std::uint64_t, std::uint64_t>> worker_ranges(std::uint64_t count, std::uint64_t workers) {
  const std::uint64_t n = std::min(std::clamp<std::uint64_t>(workers, 1, 16), std::max<std::uint64_t>(count, 1));
  const std::uint64_t chunk = (count + n - 1) / n;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  for (std::uint64_t i = 0; i < n; ++i) {
    ranges.emplace_back(std::min(count, i * chunk), std::min(count, (i + 1) * chunk));
  }
  return ranges;
}

std::expected<std::vector<std::uint8_t>, VideoError> jpeg(const movie::Frame& frame) {
  auto encoded = jpeg::encode_rgba(frame.rgba, frame.width, frame.height, 78);
  if (!encoded) return std::unexpected(VideoError::decode(encoded.error()));
  return std::move(*encoded);
}

std::expected<void, VideoError> make(const OpenMovie& open, const davud_anchored::Folder& folder,
                                     const std::string& dest, std::uint64_t workers,
                                     std::shared_ptr<std::atomic<std::uint32_t>> progress,
                                     std::shared_ptr<std::atomic<bool>> stop) {
  movie::MovieInfo info;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  {
    auto first = open();
    if (!first) return std::unexpected(std::move(first.error()));
    info = first->info();
    ranges = decoding_ranges(*first, info.frame_count, workers);
  }
  if (!info.decodable) return std::unexpected(VideoError::unsupported(info.codec_detail));
  const std::uint64_t count = info.frame_count;
  if (count == 0) return std::unexpected(VideoError::no_video_track());
  const std::uint64_t threads =
      std::max<std::uint64_t>(std::clamp<std::uint64_t>(workers, 1, 16) / std::max<std::size_t>(ranges.size(), 1), 1);
  const auto [out_w, out_h] = movie::fit_size(info.width, info.height, 1920, 1080);

  std::filesystem::path part_name(dest);
  part_name.replace_extension("part");
  const std::filesystem::path part = folder.shown() / part_name;
  auto created = folder.part(part_name.string(), dest);
  if (!created) return std::unexpected(VideoError::unreadable(created.error()));
  BufferedFile output(created->fd());
  std::vector<std::uint8_t> header(magic, magic + 4);
  put_le(header, 1, 4);
  if (auto error = output.write(header)) {
    return std::unexpected(VideoError::unreadable(part.string() + ": " + system_error(error.value())));
  }

  Shared shared;
  shared.output = &output;
  shared.table.assign(count, {0, 0});
  {
    std::vector<std::jthread> writers;
    for (const auto& [first, last] : ranges) {
      if (first >= last) continue;
      writers.emplace_back([&, first = first, last = last] {
        work(open, first, last, out_w, out_h, threads, shared, *progress, *stop);
      });
    }
  }
  if (stop->load()) return std::unexpected(VideoError::decode("stopped"));
  if (shared.first_error) return std::unexpected(std::move(*shared.first_error));
  std::vector<std::uint8_t> tail;
  tail.reserve(count * 12 + 24);
  for (const auto& [offset, length] : shared.table) {
    put_le(tail, offset, 8);
    put_le(tail, length, 4);
  }
  put_le(tail, shared.position, 8);
  put_le(tail, count, 4);
  put_le(tail, out_w, 4);
  put_le(tail, out_h, 4);
  tail.insert(tail.end(), magic, magic + 4);
  std::error_code error = output.write(tail);
  if (!error) error = output.flush();
  if (error) return std::unexpected(VideoError::unreadable(part.string() + ": " + system_error(error.value())));
  if (auto committed = created->commit(); !committed) return std::unexpected(VideoError::unreadable(committed.error()));
  return {};
}

std::expected<void, VideoError> make_from_file(const std::filesystem::path& movie_path,
                                               const davud_anchored::Folder& folder, const std::string& dest,
                                               std::uint64_t workers,
                                               std::shared_ptr<std::atomic<std::uint32_t>> progress,
                                               std::shared_ptr<std::atomic<bool>> stop) {
  const OpenMovie open = [movie_path]() -> std::expected<movie::Movie, VideoError> {
    auto file = davud_media::source::FileSource::open(movie_path);
    if (!file) return std::unexpected(VideoError::unreadable(movie_path.string() + ": " + file.error().message));
    return movie::Movie::open_source(std::make_shared<const davud_media::source::FileSource>(std::move(*file)));
  };
  return make(open, folder, dest, workers, std::move(progress), std::move(stop));
}

std::expected<Proxy, VideoError> Proxy::open(const std::filesystem::path& path) {
  auto file = davud_media::source::FileSource::open(path);
  if (!file) return std::unexpected(VideoError::unreadable(path.string() + ": " + file.error().message));
  return open_source(std::make_shared<const davud_media::source::FileSource>(std::move(*file)), path.string());
}

std::expected<Proxy, VideoError> Proxy::open_source(std::shared_ptr<const davud_media::source::ByteSource> source,
                                                    const std::string& name) {
  const auto refuse = [&](const std::string& why) { return std::unexpected(VideoError::unreadable(name + ": " + why)); };
  const std::uint64_t size = source->len();
  if (size < 32) return refuse("not a light copy");
  std::uint8_t trailer[24];
  if (auto r = source->read_at(size - 24, trailer); !r) return refuse(r.error().message);
  if (std::memcmp(trailer + 20, magic, 4) != 0) return refuse("not complete");
  const std::uint64_t table_offset = get_le(trailer, 8);
  const std::uint64_t count = get_le(trailer + 8, 4);
  std::uint64_t table_end = 0;
  if (count == 0 || count > max_count || __builtin_add_overflow(table_offset, count * 12, &table_end) ||
      table_end > size - 24) {
    return refuse("damaged table");
  }
  std::vector<std::uint8_t> raw(count * 12);
  if (auto r = source->read_at(table_offset, raw); !r) return refuse(r.error().message);
  Proxy proxy;
  proxy.table_.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t offset = get_le(raw.data() + 12 * i, 8);
    const auto length = static_cast<std::uint32_t>(get_le(raw.data() + 12 * i + 8, 4));
    // A picture lies between the 8-byte header and the table, or is missing.
    if (length != 0 && (offset < 8 || offset > table_offset || length > table_offset - offset)) {
      return refuse("damaged table");
    }
    proxy.table_.emplace_back(offset, length);
  }
  proxy.width_ = static_cast<std::uint32_t>(get_le(trailer + 12, 4));
  proxy.height_ = static_cast<std::uint32_t>(get_le(trailer + 16, 4));
  proxy.file_ = std::move(source);
  return proxy;
}

std::expected<movie::Frame, VideoError> Proxy::frame(std::uint64_t n) {
  if (n >= table_.size()) return std::unexpected(VideoError::no_picture());
  const auto [offset, length] = table_[n];
  if (length == 0) return std::unexpected(VideoError::decode("picture missing from the light copy"));
  std::vector<std::uint8_t> data(length);
  if (auto r = file_->read_at(offset, data); !r) return std::unexpected(VideoError::unreadable(r.error().message));
  auto decoded = jpeg::decode_rgba(data);
  if (!decoded) return std::unexpected(VideoError::decode(decoded.error()));
  movie::Frame frame;
  frame.rgba = std::move(decoded->rgba);
  frame.index = n;
  frame.time = 0.0;
  frame.width = decoded->width;
  frame.height = decoded->height;
  return frame;
}

}  // namespace davud_video::proxy
