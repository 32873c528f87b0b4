#pragma once
// FFmpeg's libraries, loaded when the first file needs them instead of when
// the process starts. They pull in well over a hundred shared libraries, and
// loading those costs every process linked against them about 40 ms, whether
// it ever decodes through FFmpeg or not (most never do: a session of WAV,
// AIFF and FLAC files, every tool and test that only reads our own formats).
//
// The functions are the ones of the headers this library was built with, taken
// from the libraries of the same major versions.

#include <cstdarg>
#include <cstddef>
#include <expected>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace davud_audio_io::ffmpeg_runtime {

// The most any one allocation of the libraries may take once they are loaded.
// A file's own sizes reach their allocations (a metadata chunk's length, a
// table's count), so a file that lies about them could ask for gigabytes; no
// real file's audio needs a block this large (the index of a day of AAC
// packets is some 100 MiB).
inline constexpr std::size_t kLargestAllocation = std::size_t{256} << 20;

struct Api {
  // libavutil
  decltype(&::av_dict_free) av_dict_free = nullptr;
  decltype(&::av_dict_set) av_dict_set = nullptr;
  decltype(&::av_frame_alloc) av_frame_alloc = nullptr;
  decltype(&::av_frame_free) av_frame_free = nullptr;
  decltype(&::av_frame_unref) av_frame_unref = nullptr;
  decltype(&::av_free) av_free = nullptr;
  decltype(&::av_freep) av_freep = nullptr;
  decltype(&::av_get_packed_sample_fmt) av_get_packed_sample_fmt = nullptr;
  decltype(&::av_log_set_callback) av_log_set_callback = nullptr;
  decltype(&::av_malloc) av_malloc = nullptr;
  decltype(&::av_rescale_q) av_rescale_q = nullptr;
  decltype(&::av_sample_fmt_is_planar) av_sample_fmt_is_planar = nullptr;
  decltype(&::av_strerror) av_strerror = nullptr;
  // libavcodec
  decltype(&::av_packet_alloc) av_packet_alloc = nullptr;
  decltype(&::av_packet_free) av_packet_free = nullptr;
  decltype(&::av_packet_unref) av_packet_unref = nullptr;
  decltype(&::avcodec_alloc_context3) avcodec_alloc_context3 = nullptr;
  decltype(&::avcodec_find_decoder) avcodec_find_decoder = nullptr;
  decltype(&::avcodec_free_context) avcodec_free_context = nullptr;
  decltype(&::avcodec_get_name) avcodec_get_name = nullptr;
  decltype(&::avcodec_open2) avcodec_open2 = nullptr;
  decltype(&::avcodec_parameters_to_context) avcodec_parameters_to_context = nullptr;
  decltype(&::avcodec_receive_frame) avcodec_receive_frame = nullptr;
  decltype(&::avcodec_send_packet) avcodec_send_packet = nullptr;
  // libavformat
  decltype(&::av_find_input_format) av_find_input_format = nullptr;
  decltype(&::av_probe_input_buffer2) av_probe_input_buffer2 = nullptr;
  decltype(&::av_read_frame) av_read_frame = nullptr;
  decltype(&::avformat_alloc_context) avformat_alloc_context = nullptr;
  decltype(&::avformat_close_input) avformat_close_input = nullptr;
  decltype(&::avformat_find_stream_info) avformat_find_stream_info = nullptr;
  decltype(&::avformat_free_context) avformat_free_context = nullptr;
  decltype(&::avformat_open_input) avformat_open_input = nullptr;
  decltype(&::avio_alloc_context) avio_alloc_context = nullptr;
  decltype(&::avio_context_free) avio_context_free = nullptr;
};

// The loaded functions, loading the libraries on the first call; the same
// answer for the whole process. An error names the library or function that
// is missing.
std::expected<const Api*, std::string> api();

using LogCallback = void (*)(void*, int, const char*, va_list);

// FFmpeg's diagnostics go to `callback`: at once where its libraries are in
// the process already (loaded here, or linked by the program itself), else
// from the moment they load.
void route_log(LogCallback callback);

// libavutil's av_log_format_line2, for a log callback (which FFmpeg calls, so
// its libraries are loaded); -1 where it is not.
int format_log_line(void* context, int level, const char* format, va_list arguments, char* line, int size,
                    int* print_prefix);

}  // namespace davud_audio_io::ffmpeg_runtime
