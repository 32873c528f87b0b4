#include "davud/model/zoom.h"

#include <array>

#include "json_support.h"

namespace davud_json {

using davud_model::detail::finite_or;
using davud_model::session::ZoomState;
using davud_model::session::ZoomToggle;

namespace {

constexpr std::array<Field, 4> kZoomStateFields = {{{"samples_per_px"}, {"scroll"}, {"waveform_zoom"}, {"presets"}}};
constexpr std::array<Field, 3> kZoomToggleFields = {{{"samples_per_px"}, {"scroll"}, {"heights"}}};

}  // namespace

void Codec<ZoomState>::write(Writer& out, const ZoomState& z) {
  out.begin_object();
  out.key("samples_per_px");
  out.number(finite_or(z.samples_per_px, davud_model::session::kDefaultSamplesPerPx));
  write_field(out, "scroll", z.scroll);
  out.key("waveform_zoom");
  out.number(finite_or(z.waveform_zoom, 1.0F));
  out.key("presets");
  out.begin_array();
  for (std::size_t i = 0; i < z.presets.size(); ++i) {
    out.number(finite_or(z.presets[i], davud_model::session::kDefaultZoomPresets[i]));
  }
  out.end_array();
  out.end_object();
}

Result<ZoomState> Codec<ZoomState>::read(Reader& in) {
  ZoomState z;
  auto done = read_record(in, "struct ZoomState", kZoomStateFields, [&](std::size_t field, Reader& r) -> Result<void> {
    switch (field) {
      case 0: return read_into(r, z.samples_per_px);
      case 1: return read_into(r, z.scroll);
      case 2: return read_into(r, z.waveform_zoom);
      default: return read_into(r, z.presets);
    }
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return z;
}

void Codec<ZoomToggle>::write(Writer& out, const ZoomToggle& t) {
  out.begin_object();
  out.key("samples_per_px");
  out.number(finite_or(t.samples_per_px, davud_model::session::kDefaultSamplesPerPx));
  write_field(out, "scroll", t.scroll);
  out.key("heights");
  davud_model::detail::write_pairs(out, t.heights);
  out.end_object();
}

Result<ZoomToggle> Codec<ZoomToggle>::read(Reader& in) {
  ZoomToggle t;
  auto done = read_record(in, "struct ZoomToggle", kZoomToggleFields, [&](std::size_t field, Reader& r) -> Result<void> {
    switch (field) {
      case 0: return read_into(r, t.samples_per_px);
      case 1: return read_into(r, t.scroll);
      default: {
        auto heights = davud_model::detail::read_pairs<davud_model::TrackId, davud_model::track::TrackHeight>(r);
        if (!heights) return std::unexpected(std::move(heights.error()));
        t.heights = std::move(*heights);
        return {};
      }
    }
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return t;
}

}  // namespace davud_json
