/*
 * Stands in for the application behind the surface pass: requests are appended to vectors in call
 * order, and what the pass reads comes from public members the test sets. A recorded request never
 * changes the state read back, so start_play leaves is_playing and position alone and a test sets
 * those itself. Nothing here clears the vectors, so a test that checks a later step has to clear
 * them or count from where they stood.
 */
#pragma once
// A host for the surface pass that records what the pass asks of the
// application and lets a test set the session and the transport.

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/ui/surface/host.h"

namespace surface_test {

using Json = nlohmann::ordered_json;
using davud_model::TrackId;
using davud_model::track::TrackKind;

struct Ran {
  std::string id;
  Json params;
  std::string merge_key;  // empty for plain runs
  // Compares params as well; in an ordered_json the order of an object's keys counts, so an
  // expected Ran must list them in the order the pass writes them.
  friend bool operator==(const Ran&, const Ran&) = default;
};

class FakeHost final : public davud_ui::surface::Host {
public:
  davud_model::session::Session the_session;
  bool is_playing = false;
  bool is_recording = false;
  std::int64_t position = 0;
  std::vector<Ran> ran;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> sent;
  std::vector<std::string> outputs{"Surface Out", "HUI Out", "Keys Out"};
  std::vector<std::tuple<TrackId, std::string, float, davud_ui::surface::Points>> written;
  std::vector<std::pair<std::int64_t, std::int64_t>> played;
  std::uint64_t revision = 1;  // raised by a test that changes the session

  FakeHost() { the_session.sample_rate.hz = 48000; }

  // Adds a track of a kind with its id.
  davud_model::track::Track& add(std::uint64_t id, TrackKind kind, std::string name = "") {
    davud_model::track::Track track;
    track.id = TrackId{id};
    track.kind = kind;
    // Without a name the id supplies one: id 7 gives "T7". Duplicate ids are not refused, and
    // revision is not raised here.
    track.name = name.empty() ? "T" + std::to_string(id) : std::move(name);
    track.mixer.pan = {0.0f};
    the_session.tracks.push_back(std::move(track));
    return the_session.tracks.mut_back();
  }

  const davud_model::session::Session& session() const override { return the_session; }
  std::uint64_t session_revision() const override { return revision; }
  bool playing() const override { return is_playing; }
  bool recording() const override { return is_recording; }
  std::int64_t play_position() const override { return position; }
  void run(std::string_view id, const Json& params) override { ran.push_back({std::string(id), params, {}}); }
  void run_merged(std::string_view id, const Json& params, const std::string& key) override {
    ran.push_back({std::string(id), params, key});
  }
  void start_play(std::int64_t from, std::int64_t to) override { played.emplace_back(from, to); }
  void surface_write(TrackId track, const std::string& name, float start, const davud_ui::surface::Points& points) override {
    written.emplace_back(track, name, start, points);
  }
  std::optional<std::vector<std::string>> midi_outputs() override { return outputs; }
  bool midi_send(const std::string& port, std::span<const std::uint8_t> bytes) override {
    // The span only borrows the caller's bytes, so they are copied to stay readable after the
    // call.
    sent.emplace_back(port, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    return true;
  }
};

}  // namespace surface_test
