/*
 * Finds out whether a JACK server is running and which run of it that is, going by its socket
 * alone. One function builds the socket's path, the other checks the file, connects to it once and
 * hands back its device and inode numbers.
 */
#include "davud/playback/jack_server.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace davud_playback::jack_server {

std::string socket_path() {
  const char* named = std::getenv("JACK_DEFAULT_SERVER");
  const std::string server = (named != nullptr && *named != '\0') ? named : "default";
  // JACK 2's server socket: "<dir>/jack_<server>_<uid>_0", in /dev/shm.
  return "/dev/shm/jack_" + server + "_" + std::to_string(::getuid()) + "_0";
}

std::optional<Run> running() {
  const std::string path = socket_path();
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) return std::nullopt;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path and its closing zero must both fit: with the 108 bytes of sun_path on Linux, 107
  // characters pass and 108 do not.
  if (path.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  // A server killed by force leaves its socket file behind; nobody answers on it.
  int connected = -1;
  do {
    connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (connected != 0 && errno == EINTR);
  ::close(fd);
  if (connected != 0) return std::nullopt;
  return Run{status.st_dev, status.st_ino};
}

}  // namespace davud_playback::jack_server
