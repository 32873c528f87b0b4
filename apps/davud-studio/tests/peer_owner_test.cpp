// The owner of the other end of a loopback connection, asked of the running
// kernel through both of its socket tables.

#include "davud/studio/peer_owner.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "other_user.h"

namespace peer_owner_test {

namespace owner = davud_studio::peer_owner;

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// A listener on 127.0.0.1 and a free port.
struct Listener {
  Fd socket{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  std::uint16_t port = 0;
  Listener() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(socket.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(socket.fd, 8) == 0 &&
        ::getsockname(socket.fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port = ntohs(address.sin_port);
  }
  std::unique_ptr<Fd> accept() { return std::make_unique<Fd>(::accept4(socket.fd, nullptr, nullptr, SOCK_CLOEXEC)); }
};

// A client of this process: over IPv4, or over IPv6 to the mapped address.
std::unique_ptr<Fd> connect_to(std::uint16_t port, bool v6) {
  if (!v6) {
    auto fd = std::make_unique<Fd>(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd->fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
  }
  auto fd = std::make_unique<Fd>(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(port);
  EXPECT_EQ(::inet_pton(AF_INET6, "::ffff:127.0.0.1", &address.sin6_addr), 1);
  EXPECT_EQ(::connect(fd->fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

TEST(PeerOwner, EachTableNamesTheUserOfThePeer) {
  if (::geteuid() != 0) GTEST_SKIP() << "taking another uid needs root";
  Listener listener;
  ASSERT_NE(listener.port, 0);
  const std::string ours = std::to_string(::geteuid());
  const std::string closed = "the peer closed its socket before its owner was looked up";
  struct Case {
    const char* name;
    std::function<std::string(owner::Table)> observe;
    std::string expected;
  };
  const auto looked_up = [](const std::expected<uid_t, std::string>& found) {
    return found ? std::to_string(*found) : found.error();
  };
  const auto same_user = [&](bool v6) {
    return [&, v6](owner::Table table) {
      auto client = connect_to(listener.port, v6);
      auto accepted = listener.accept();
      return looked_up(owner::peer_uid_from(table, accepted->fd));
    };
  };
  const Case cases[] = {
      {"this process over IPv4", same_user(false), ours},
      {"this process over IPv6 to the mapped address", same_user(true), ours},
      {"a process of uid 65534",
       [&](owner::Table table) {
         other_user::Client child(listener.port, "");
         if (!child.connected()) return std::string("the child did not connect");
         auto accepted = listener.accept();
         return looked_up(owner::peer_uid_from(table, accepted->fd));
       },
       "65534"},
      {"a peer that closed before it was accepted",
       [&](owner::Table table) {
         connect_to(listener.port, false).reset();
         auto accepted = listener.accept();
         return looked_up(owner::peer_uid_from(table, accepted->fd));
       },
       closed},
  };
  for (const auto table : {owner::Table::SocketDiag, owner::Table::ProcNet}) {
    for (const auto& c : cases) {
      EXPECT_EQ(c.observe(table), c.expected) << c.name << (table == owner::Table::SocketDiag ? " (sock_diag)" : " (/proc/net)");
    }
  }
  // Asked without naming a table.
  other_user::Client child(listener.port, "");
  ASSERT_TRUE(child.connected());
  auto accepted = listener.accept();
  EXPECT_EQ(looked_up(owner::peer_uid(accepted->fd)), "65534");
}

// A peer's socket that closes passes from the kernel's table of full sockets
// to the one of sockets waiting out their close, and a lookup can fall
// between the two. Closing peers looked up by several threads at once fall
// there one to three times in a thousand; none may be reported missing from
// the table, for it was there and closed.
TEST(PeerOwner, APeerClosingAsItIsLookedUpIsReportedClosedNotMissing) {
  constexpr int kThreads = 8;
  constexpr int kPeersEach = 3000;
  const std::string missing = "the peer's socket is not in the kernel's socket table";
  std::atomic<int> reported_missing{0};
  std::atomic<int> not_connected{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      Listener listener;
      if (listener.port == 0) {
        not_connected += kPeersEach;
        return;
      }
      for (int i = 0; i < kPeersEach; ++i) {
        connect_to(listener.port, false).reset();
        auto accepted = listener.accept();
        if (accepted->fd < 0) {
          ++not_connected;
          continue;
        }
        const auto found = owner::peer_uid_from(owner::Table::SocketDiag, accepted->fd);
        if (!found && found.error() == missing) ++reported_missing;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(not_connected.load(), 0);
  EXPECT_EQ(reported_missing.load(), 0) << "of " << kThreads * kPeersEach << " closing peers";
}

}  // namespace peer_owner_test
