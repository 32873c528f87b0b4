/*
 * Starts one Xvfb per test process on first use, learns its display number through a pipe and
 * stops it when the process ends. An empty display name is the one sign of failure, whichever step
 * went wrong. Screenshots run external tools against that same display.
 */
#include "x_display.h"

#include "child_stop.h"

#include <signal.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace davud_vst3_host_testing {

namespace x_display_detail {

class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    // The server inherits the pipe's write end across exec and is told its number as text.
    const std::string fd_text = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd_text, "-screen", "0", "1280x800x24", "-nolisten",
                                     "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      // The server ends with the test process, however that ends.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      // If the parent died before prctl took effect, no death signal would ever come; a changed
      // parent id reveals that.
      if (::getppid() != parent) ::_exit(1);
      ::close(fds[0]);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execvp("Xvfb", argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    if (pid_ < 0) {
      // Back to the value that means no child, for the destructor.
      pid_ = 0;
      ::close(fds[0]);
      return;
    }
    // If the server fails to start, its end of the pipe closes and the read ends with no digits.
    std::string number;
    char ch = 0;
    while (::read(fds[0], &ch, 1) == 1 && ch != '\n') number.push_back(ch);
    ::close(fds[0]);
    if (number.empty()) return;
    name_ = ":" + number;
    ::setenv("DISPLAY", name_.c_str(), 1);
  }
  ~Xvfb() { davud_testing::stop_child(pid_); }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = 0;
  std::string name_;
};

}  // namespace x_display_detail

// A failed start is not retried; later calls return the same empty name.
const std::string& x_server() {
  static x_display_detail::Xvfb server;
  return server.name();
}

bool screenshot(const std::string& png_path) {
  const std::string command = "xwd -root -silent -display " + x_server() + " | /usr/bin/convert xwd:- '" + png_path +
                              "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return false;
  // Kept for a person to look at when asked for.
  if (const char* keep = std::getenv("DAVUD_KEEP_SCREENSHOTS")) {
    // Errors in keeping the copy are ignored: the screenshot itself succeeded.
    std::error_code ec;
    const std::filesystem::path from(png_path);
    std::filesystem::create_directories(keep, ec);
    std::filesystem::copy_file(from, std::filesystem::path(keep) / from.filename(),
                               std::filesystem::copy_options::overwrite_existing, ec);
  }
  return true;
}

}  // namespace davud_vst3_host_testing
