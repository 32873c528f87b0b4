#pragma once
// The file a screenshot with a path is written to. The request is checked
// when it arrives but the image comes frames later, so the folder is opened
// at the check: every folder of the checked path is entered without following
// links, and the file is later made fresh in that opened folder and renamed
// over its name. A link put in the way afterwards, anywhere along the path,
// makes the write fail or is itself replaced; nothing lands outside the
// folders the request may write.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "davud/anchored/folder.h"

namespace davud_ui::control {

class ShotFile {
 public:
  // Checks `path` against the calling thread's file-access authority and
  // opens the folder it resolves to; the refusal or "<path>: <system error>".
  static std::expected<ShotFile, std::string> open(const std::string& path);


  // Writes `bytes` as the whole file; "<path>: <system error>" on failure,
  // when nothing of it is left behind.
  std::optional<std::string> write(std::span<const std::uint8_t> bytes) const;

 private:
  ShotFile(davud_anchored::Folder folder, std::string name, std::string shown);

  davud_anchored::Folder folder_;  // the opened folder
  std::string name_;  // the file's name in it
  std::string shown_; // the path as requested, for messages
};

}  // namespace davud_ui::control
