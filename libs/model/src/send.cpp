#include "davud/model/send.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "davud/json/record.h"
#include "json_support.h"

namespace davud_model::mixer {
namespace send_detail {

constexpr float kFloorDb = -144.0F;
constexpr float kTopDb = 12.0F;

}  // namespace send_detail

bool SendSlot::set_level_db(float db) noexcept {
  if (!std::isfinite(db)) return false;
  level_db = std::clamp(db, send_detail::kFloorDb, send_detail::kTopDb);
  return true;
}

bool SendSlot::set_pan(float position) noexcept {
  if (!std::isfinite(position)) return false;
  pan = std::clamp(position, -1.0F, 1.0F);
  return true;
}

void SendSlot::sanitize() noexcept {
  level_db = std::clamp(std::isfinite(level_db) ? level_db : send_detail::kFloorDb, send_detail::kFloorDb,
                        send_detail::kTopDb);
  pan = std::clamp(std::isfinite(pan) ? pan : 0.0F, -1.0F, 1.0F);
  if (surround) surround->sanitize();
}

}  // namespace davud_model::mixer

namespace davud_json {

using davud_model::mixer::SendSlot;

namespace send_json {

constexpr std::array<Field, 7> kFields = {{
    {"target"}, {"level_db"}, {"pan"}, {"mute"}, {"pre_fader"}, {"follow_main_pan", false}, {"surround", false},
}};
constexpr std::size_t kRequired = 5;

}  // namespace send_json

void Codec<SendSlot>::write(Writer& out, const SendSlot& send) {
  out.begin_object();
  write_field(out, "target", send.target);
  write_field(out, "level_db", davud_model::detail::finite_or(send.level_db, davud_model::mixer::send_detail::kFloorDb));
  write_field(out, "pan", davud_model::detail::finite_or(send.pan, 0.0F));
  write_field(out, "mute", send.mute);
  write_field(out, "pre_fader", send.pre_fader);
  write_field(out, "follow_main_pan", send.follow_main_pan);
  write_field(out, "surround", send.surround);
  out.end_object();
}

Result<SendSlot> Codec<SendSlot>::read(Reader& in) {
  SendSlot send;
  auto done = read_record(in, "struct SendSlot", send_json::kFields, [&](std::size_t field, Reader& r) -> Result<void> {
    switch (field) {
      case 0: return read_into(r, send.target);
      case 1: return read_into(r, send.level_db);
      case 2: return read_into(r, send.pan);
      case 3: return read_into(r, send.mute);
      case 4: return read_into(r, send.pre_fader);
      case 5: return read_into(r, send.follow_main_pan);
      default: return read_into(r, send.surround);
    }
  }, send_json::kRequired);
  if (!done) return std::unexpected(std::move(done.error()));
  return send;
}

}  // namespace davud_json
