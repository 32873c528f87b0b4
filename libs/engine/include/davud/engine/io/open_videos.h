#pragma once
// Finding a session's movies again after an open.

#include <filesystem>
#include <string>
#include <vector>

namespace davud_model::session {
struct Session;
}

namespace davud_engine::io::import {

// For every movie (its offline reason cleared first): its resolved stored
// path when that file exists, else its file name beside `link_path`, else in
// "Video Files" there. One warning per movie found nowhere ("<resolved>
// (video)", or "<stored> (video): not opened: <reason>" when the stored path
// is refused; that reason also marks the movie offline).
std::vector<std::string> relink_videos(davud_model::session::Session& session, const std::filesystem::path& link_path);

}  // namespace davud_engine::io::import
