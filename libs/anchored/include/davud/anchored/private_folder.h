#pragma once
// A folder of the user's alone, made new inside a place other users share
// (the temporary folder) for files the program writes for itself there:
// under a name no one had before (mkdtemp), so nothing another user put at
// a name the program would pick is ever used, followed or removed; mode
// 0700, opened without following a link and refused unless it is the
// user's. When its owner ends, it is removed with what it holds through its
// own handle, and only while its name still holds it.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "davud/anchored/folder.h"

namespace davud_anchored {

class PrivateFolder {
 public:
  // A new folder "<prefix><six random characters>" inside `parent` (its
  // links resolved first). Fails with "<parent>: <system error text>" or
  // the refusal of a folder that is not the user's alone.
  static std::expected<PrivateFolder, std::string> make(const std::filesystem::path& parent, std::string_view prefix);

  PrivateFolder(PrivateFolder&& other) noexcept;
  PrivateFolder& operator=(PrivateFolder&& other) noexcept;
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  ~PrivateFolder();

  const Folder& folder() const { return *self_; }
  const std::filesystem::path& path() const { return self_->shown(); }

 private:
  PrivateFolder(Folder parent, Folder self, std::string name)
      : parent_(std::move(parent)), self_(std::move(self)), name_(std::move(name)) {}
  void remove() noexcept;

  std::optional<Folder> parent_;
  std::optional<Folder> self_;
  std::string name_;
};

}  // namespace davud_anchored
