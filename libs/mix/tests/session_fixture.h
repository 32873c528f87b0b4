#pragma once
// A small session builder for the mixing tests: tracks are appended in order
// and changed through their index.

#include <cstddef>
#include <string>

#include "davud/model/session.h"

namespace davud_mix_test {

namespace model = davud_model;
using model::BusId;
using model::TrackId;
using model::mixer::ChannelFormat;
using model::mixer::Route;
using model::track::TrackKind;

struct SessionFixture {
  model::session::Session session = model::session::Session::create("test", 48000);

  std::size_t add(TrackKind kind, ChannelFormat format = ChannelFormat::stereo()) {
    // New tracks go before the master track, so ask where it landed.
    return *session.track_index(session.add_track(kind, format));
  }
  BusId bus(ChannelFormat format = ChannelFormat::stereo()) {
    return session.add_bus("Bus " + std::to_string(session.busses.size() + 1), format);
  }
  model::track::Track& at(std::size_t i) { return session.tracks.mut(i); }
  TrackId id(std::size_t i) const { return session.tracks[i].id; }

  void output_to(std::size_t i, BusId b) { at(i).mixer.output = Route{Route::Bus{b}}; }
  void input_from(std::size_t i, BusId b) { at(i).mixer.input = Route{Route::Bus{b}}; }
  void send_to(std::size_t i, std::size_t slot, BusId b) {
    model::mixer::SendSlot s;
    s.target = Route{Route::Bus{b}};
    at(i).mixer.sends[slot] = s;
  }
  void key(std::size_t listener, std::size_t slot, std::size_t source, std::string plugin = "compressor") {
    auto insert = model::mixer::Insert::create(std::move(plugin));
    insert.key = id(source);
    at(listener).mixer.inserts[slot] = insert;
  }
};

}  // namespace davud_mix_test
