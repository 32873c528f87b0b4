#pragma once
// The errors of the VST3 host, with their display texts.

#include <string>
#include <variant>

namespace davud_vst3_host {

struct Vst3Error {
  struct Load {
    std::string path;
    std::string reason;
  };
  struct NotFound {
    std::string id;
  };
  struct Create {
    std::string id;
    std::string reason;
  };
  struct Processing {
    std::string message;
  };
  struct Unsupported {};

  std::variant<Load, NotFound, Create, Processing, Unsupported> value;

  static Vst3Error load(std::string path, std::string reason) { return {Load{std::move(path), std::move(reason)}}; }
  static Vst3Error not_found(std::string id) { return {NotFound{std::move(id)}}; }
  static Vst3Error create(std::string id, std::string reason) { return {Create{std::move(id), std::move(reason)}}; }
  static Vst3Error processing(std::string message) { return {Processing{std::move(message)}}; }

  std::string display() const;
};

}  // namespace davud_vst3_host
