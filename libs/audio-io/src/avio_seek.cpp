/*
 * Turns a libavformat seek request into an absolute byte position or a negative AVERROR code,
 * without moving a stream itself.
 */
#include "davud/audio-io/avio_seek.h"

#include <cerrno>
#include <cstdio>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

namespace davud_audio_io::avio {

bool moves(int whence) { return (whence & AVSEEK_SIZE) == 0; }

std::int64_t seek_target(std::int64_t position, std::int64_t size, std::int64_t offset, int whence) {
  if (!moves(whence)) return size;
  std::int64_t base = 0;
  // AVSEEK_FORCE is only a flag on top of the origin and is masked out first.
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      break;
    case SEEK_CUR:
      base = position;
      break;
    case SEEK_END:
      base = size;
      break;
    default:
      return AVERROR(EINVAL);
  }
  std::int64_t target = 0;
  // Positions past the end are let through.
  if (__builtin_add_overflow(base, offset, &target) || target < 0) return AVERROR(EINVAL);
  return target;
}

}  // namespace davud_audio_io::avio
