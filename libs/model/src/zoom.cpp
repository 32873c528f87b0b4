/*
 * Writes and reads two zoom records as JSON, each from a single field list that serves both
 * directions. The write and read functions at the end hand over to the shared mapping code, which
 * applies the `map` of the matching type. Numbers JSON cannot hold are replaced by defaults on the
 * way out, through `fallback` for single fields and through a small helper codec for the preset
 * array.
 */
#include "davud/model/zoom.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "davud/json/mapping.h"
#include "json_support.h"

namespace davud_json {

using davud_model::detail::finite_or;
using davud_model::session::ZoomState;
using davud_model::session::ZoomToggle;

namespace {

// The five presets; one JSON cannot hold is written as its default.
struct Presets {
  static void write(Writer& out, const std::array<double, 5>& presets) {
    out.begin_array();
    for (std::size_t i = 0; i < presets.size(); ++i) {
      // The default is picked per slot: a NaN at index 2 becomes `kDefaultZoomPresets[2]` and the
      // other four numbers stay as they are.
      out.number(finite_or(presets[i], davud_model::session::kDefaultZoomPresets[i]));
    }
    out.end_array();
  }
  static Result<std::array<double, 5>> read(Reader& in) { return read_json<std::array<double, 5>>(in); }
};

}  // namespace

template <>
struct Mapping<ZoomState> {
  static constexpr std::string_view expecting = "struct ZoomState";
  static void map(auto& io, auto& zoom) {
    io.required("samples_per_px", zoom.samples_per_px, fallback(davud_model::session::kDefaultSamplesPerPx));
    io.required("scroll", zoom.scroll);
    io.required("waveform_zoom", zoom.waveform_zoom, fallback(1.0F));
    io.required("presets", zoom.presets, as<Presets>);
  }
};

template <>
struct Mapping<ZoomToggle> {
  static constexpr std::string_view expecting = "struct ZoomToggle";
  static void map(auto& io, auto& toggle) {
    io.required("samples_per_px", toggle.samples_per_px, fallback(davud_model::session::kDefaultSamplesPerPx));
    io.required("scroll", toggle.scroll);
    io.required("heights", toggle.heights,
                as<davud_model::detail::PairList<davud_model::TrackId, davud_model::track::TrackHeight>>);
  }
};

void Codec<ZoomState>::write(Writer& out, const ZoomState& zoom) { write_mapped(out, zoom); }

Result<ZoomState> Codec<ZoomState>::read(Reader& in) { return read_mapped<ZoomState>(in); }

void Codec<ZoomToggle>::write(Writer& out, const ZoomToggle& toggle) { write_mapped(out, toggle); }

Result<ZoomToggle> Codec<ZoomToggle>::read(Reader& in) { return read_mapped<ZoomToggle>(in); }

}  // namespace davud_json
