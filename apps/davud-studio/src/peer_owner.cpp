#include "davud/studio/peer_owner.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

namespace davud_studio::peer_owner {

namespace {

// An address as IPv6 bytes, an IPv4 one in its mapped form (::ffff:a.b.c.d),
// so that a client's IPv6 socket talking to an IPv4 listener compares equal.
using Address = std::array<std::uint8_t, 16>;

struct End {
  Address address{};
  std::uint16_t port = 0;  // host order
  bool v4 = false;  // an IPv4 address, or one mapped into IPv6
};

// Our side and the peer's side of a connection.
struct Pair {
  End ours;
  End peer;
};

constexpr std::string_view kNotFound = "the peer's socket is not in the kernel's socket table";
constexpr std::string_view kClosed = "the peer closed its socket before its owner was looked up";

std::string sys_text(int err) { return std::error_code(err, std::generic_category()).message(); }

std::optional<End> end_of(const sockaddr_storage& storage) {
  End end;
  if (storage.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(storage);
    end.address[10] = 0xff;
    end.address[11] = 0xff;
    std::memcpy(end.address.data() + 12, &in.sin_addr, 4);
    end.port = ntohs(in.sin_port);
    end.v4 = true;
    return end;
  }
  if (storage.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(storage);
    std::memcpy(end.address.data(), &in6.sin6_addr, 16);
    end.port = ntohs(in6.sin6_port);
    end.v4 = IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr);
    return end;
  }
  return std::nullopt;
}

std::expected<Pair, std::string> pair_of(int connection) {
  sockaddr_storage ours{};
  sockaddr_storage peer{};
  socklen_t ours_len = sizeof ours;
  socklen_t peer_len = sizeof peer;
  if (::getsockname(connection, reinterpret_cast<sockaddr*>(&ours), &ours_len) != 0 ||
      ::getpeername(connection, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0) {
    return std::unexpected(sys_text(errno));
  }
  auto our_end = end_of(ours);
  auto peer_end = end_of(peer);
  if (!our_end || !peer_end) return std::unexpected(std::string("not a TCP/IP connection"));
  return Pair{*our_end, *peer_end};
}

// What the table says of one socket.
struct Entry {
  uid_t uid = 0;
  std::uint64_t inode = 0;  // 0: no process holds the socket any more
};

std::expected<uid_t, std::string> owner(const Entry& entry) {
  if (entry.inode == 0) return std::unexpected(std::string(kClosed));
  return entry.uid;
}

struct Descriptor {
  int fd;
  explicit Descriptor(int f) : fd(f) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// One exact lookup of the peer's socket: the socket whose own side is the
// peer's address and port and whose far side is ours.
std::expected<uid_t, std::string> from_socket_diag(const Pair& pair) {
  Descriptor link(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (link.fd < 0) return std::unexpected("sock_diag: " + sys_text(errno));
  timeval wait{2, 0};
  ::setsockopt(link.fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

  struct {
    nlmsghdr header;
    inet_diag_req_v2 body;
  } request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.header.nlmsg_seq = 1;
  const bool v4 = pair.ours.v4 && pair.peer.v4;
  request.body.sdiag_family = v4 ? AF_INET : AF_INET6;
  request.body.sdiag_protocol = IPPROTO_TCP;
  request.body.idiag_states = ~0U;
  request.body.id.idiag_sport = htons(pair.peer.port);
  request.body.id.idiag_dport = htons(pair.ours.port);
  const std::size_t skip = v4 ? 12 : 0;
  std::memcpy(request.body.id.idiag_src, pair.peer.address.data() + skip, 16 - skip);
  std::memcpy(request.body.id.idiag_dst, pair.ours.address.data() + skip, 16 - skip);
  request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ssize_t sent = 0;
  do {
    sent = ::sendto(link.fd, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel);
  } while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(sizeof request)) return std::unexpected("sock_diag: " + sys_text(errno));

  alignas(nlmsghdr) char buffer[8192];
  while (true) {
    const ssize_t got = ::recv(link.fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::unexpected("sock_diag: " + sys_text(got < 0 ? errno : EPROTO));
    auto left = static_cast<int>(got);
    for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, left);
         message = NLMSG_NEXT(message, left)) {
      if (message->nlmsg_seq != request.header.nlmsg_seq) continue;
      if (message->nlmsg_type == NLMSG_ERROR) {
        const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
        if (error->error == -ENOENT) return std::unexpected(std::string(kNotFound));
        return std::unexpected("sock_diag: " + sys_text(-error->error));
      }
      if (message->nlmsg_type == NLMSG_DONE) return std::unexpected(std::string(kNotFound));
      if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
          message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        continue;
      const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
      // Only the connection itself answers: never a listener that happened
      // to sit on the peer's port.
      if (ntohs(found->id.idiag_sport) != pair.peer.port || ntohs(found->id.idiag_dport) != pair.ours.port)
        return std::unexpected(std::string(kNotFound));
      return owner(Entry{static_cast<uid_t>(found->idiag_uid), found->idiag_inode});
    }
  }
}

std::optional<std::uint32_t> hex32(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "0100007F:1F90" (tcp) or 32 hex digits and a port (tcp6): each group of
// eight digits is one 32-bit word of the address as the kernel holds it.
std::optional<End> parse_end(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view address = text.substr(0, colon);
  if (address.size() != 8 && address.size() != 32) return std::nullopt;
  End end;
  const std::size_t words = address.size() / 8;
  const std::size_t start = words == 1 ? 12 : 0;
  if (words == 1) {
    end.address[10] = 0xff;
    end.address[11] = 0xff;
  }
  for (std::size_t i = 0; i < words; ++i) {
    const auto word = hex32(address.substr(i * 8, 8));
    if (!word) return std::nullopt;
    std::memcpy(end.address.data() + start + i * 4, &*word, 4);
  }
  const auto port = hex32(text.substr(colon + 1));
  if (!port || *port > 0xffff) return std::nullopt;
  end.port = static_cast<std::uint16_t>(*port);
  return end;
}

std::expected<uid_t, std::string> from_proc_net(const Pair& pair) {
  std::optional<std::string> failure;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    if (!in) {
      failure = std::string(table) + ": " + sys_text(errno);
      continue;
    }
    std::string line;
    std::getline(in, line);  // the column heads
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::vector<std::string> words;
      for (std::string word; fields >> word && words.size() < 10;) words.push_back(std::move(word));
      if (words.size() < 10) continue;
      const auto local = parse_end(words[1]);
      const auto remote = parse_end(words[2]);
      if (!local || !remote) continue;
      if (local->port != pair.peer.port || remote->port != pair.ours.port) continue;
      if (local->address != pair.peer.address || remote->address != pair.ours.address) continue;
      Entry entry;
      std::uint64_t uid = 0;
      const auto uid_read = std::from_chars(words[7].data(), words[7].data() + words[7].size(), uid);
      const auto inode_read = std::from_chars(words[9].data(), words[9].data() + words[9].size(), entry.inode);
      if (uid_read.ec != std::errc() || inode_read.ec != std::errc()) continue;
      entry.uid = static_cast<uid_t>(uid);
      return owner(entry);
    }
  }
  return std::unexpected(failure.value_or(std::string(kNotFound)));
}

// Whether the peer's end of the connection has come to our side: its FIN
// (our socket waits to close, or is closing) or its reset.
bool peer_has_closed(int connection) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (::getsockopt(connection, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return false;
  switch (info.tcpi_state) {
    case TCP_CLOSE_WAIT:
    case TCP_LAST_ACK:
    case TCP_CLOSING:
    case TCP_TIME_WAIT:
    case TCP_CLOSE:
      return true;
    default:
      return false;
  }
}

// A peer that closes as it is looked up can be in neither of the kernel's
// tables for a moment: its socket leaves the table of full sockets before
// its closing form enters the one of sockets waiting out their close. Our
// own side of the connection then already knows that the peer closed, and
// that is the answer.
std::expected<uid_t, std::string> settled(std::expected<uid_t, std::string> found, int connection) {
  if (!found && found.error() == kNotFound && peer_has_closed(connection)) return std::unexpected(std::string(kClosed));
  return found;
}

}  // namespace

std::expected<uid_t, std::string> peer_uid_from(Table table, int connection) {
  auto pair = pair_of(connection);
  if (!pair) return std::unexpected(pair.error());
  auto found = table == Table::SocketDiag ? from_socket_diag(*pair) : from_proc_net(*pair);
  return settled(std::move(found), connection);
}

std::expected<uid_t, std::string> peer_uid(int connection) {
  auto pair = pair_of(connection);
  if (!pair) return std::unexpected(pair.error());
  auto found = from_socket_diag(*pair);
  // A kernel answer (found, closed or not there) stands; only a netlink
  // interface that cannot be used sends us to the text tables.
  if (found || found.error() == kNotFound || found.error() == kClosed) {
    return settled(std::move(found), connection);
  }
  return settled(from_proc_net(*pair), connection);
}

}  // namespace davud_studio::peer_owner
