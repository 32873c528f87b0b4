#pragma once

// Codec identifiers of the media library.

namespace davud_media::id {

enum class CodecId {
  H264,
  Hevc,
  Av1,
  Vp9,
  ProRes,
  MotionJpeg,
  Aac,
  Mp1,  // MPEG-1/2 audio layer I
  Mp2,  // layer II
  Mp3,  // layer III
  Pcm,
};

}  // namespace davud_media::id
