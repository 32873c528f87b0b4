/*
 * Builds the demuxer's error messages and a shorthand for invalid-data errors. to_string() passes
 * the stored variant to a visitor with one overload per kind of error.
 */
#include "davud/media/isobmff/error.h"

#include <fmt/format.h>

namespace davud_media::isobmff::error {

namespace {

// std::visit needs a callable overload for each alternative, all with the same return type, so a
// new kind of error needs its own entry here.
struct Display {
  std::string operator()(const Io& e) const { return fmt::format("I/O error: {}", e.error.message); }
  std::string operator()(const Truncated& e) const { return fmt::format("truncated data while reading {}", e.name); }
  std::string operator()(const Invalid& e) const { return fmt::format("invalid data: {}", e.message); }
  std::string operator()(const Unsupported& e) const { return fmt::format("unsupported: {}", e.message); }
  std::string operator()(const LimitExceeded& e) const { return fmt::format("size limit exceeded: {}", e.name); }
  std::string operator()(const NoMoov&) const { return "no moov box found"; }
  std::string operator()(const TrackIndex& e) const { return fmt::format("track index {} out of range", e.index); }
  std::string operator()(const SampleIndex& e) const { return fmt::format("sample index {} out of range", e.index); }
  std::string operator()(const Muxer& e) const { return fmt::format("muxer: {}", e.message); }
};

}  // namespace

std::string Error::to_string() const { return std::visit(Display{}, value); }

// Copies the text into the error, so the view need not outlive the call.
Error invalid(std::string_view message) { return Error(Invalid{std::string(message)}); }

}  // namespace davud_media::isobmff::error
