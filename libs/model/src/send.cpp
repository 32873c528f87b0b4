/*
 * Keeps the level and pan of a send in range and gives the send its JSON form. The setters refuse
 * a value that is not finite and leave the old one in place, while sanitize() has to put something
 * in its stead.
 */
#include "davud/model/send.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "davud/json/mapping.h"

namespace davud_model::mixer {
namespace {

// Besides being the lowest level, this replaces a level that is not finite, in sanitize() as well
// as in the stored form.
constexpr float kFloorDb = -144.0F;
constexpr float kTopDb = 12.0F;

}  // namespace

bool SendSlot::set_level_db(float db) noexcept {
  if (!std::isfinite(db)) return false;
  level_db = std::clamp(db, kFloorDb, kTopDb);
  return true;
}

bool SendSlot::set_pan(float position) noexcept {
  if (!std::isfinite(position)) return false;
  pan = std::clamp(position, -1.0F, 1.0F);
  return true;
}

void SendSlot::sanitize() noexcept {
  // Even a level of plus infinity goes to the floor, not to the top, so a broken level cannot make
  // a send loud.
  level_db = std::clamp(std::isfinite(level_db) ? level_db : kFloorDb, kFloorDb,
                        kTopDb);
  pan = std::clamp(std::isfinite(pan) ? pan : 0.0F, -1.0F, 1.0F);
  if (surround) surround->sanitize();
}

}  // namespace davud_model::mixer

namespace davud_json {

using davud_model::mixer::SendSlot;

// A level or pan JSON cannot hold is written as the floor and the centre.
template <>
struct Mapping<SendSlot> {
  static constexpr std::string_view expecting = "struct SendSlot";
  static void map(auto& io, auto& send) {
    io.required("target", send.target);
    io.required("level_db", send.level_db, fallback(davud_model::mixer::kFloorDb));
    io.required("pan", send.pan, fallback(0.0F));
    io.required("mute", send.mute);
    io.required("pre_fader", send.pre_fader);
    io.optional("follow_main_pan", send.follow_main_pan);
    io.optional("surround", send.surround);
  }
};

void Codec<SendSlot>::write(Writer& out, const SendSlot& send) { write_mapped(out, send); }

Result<SendSlot> Codec<SendSlot>::read(Reader& in) { return read_mapped<SendSlot>(in); }

}  // namespace davud_json
