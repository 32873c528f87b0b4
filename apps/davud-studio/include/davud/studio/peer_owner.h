#pragma once
// Who is at the other end of a loopback TCP connection: the user that owns
// the peer's socket, as the kernel's socket table records it. The table is
// asked through the sock_diag netlink interface for the exact connection
// (its four addresses and ports); where that interface cannot be used, the
// text tables /proc/net/tcp and /proc/net/tcp6 are read instead and matched
// by the connection's port pair.

#include <sys/types.h>

#include <expected>
#include <string>

namespace davud_studio::peer_owner {

// Where the owner is looked up.
enum class Table { SocketDiag, ProcNet };

// The uid owning the peer socket of the accepted connection `connection`;
// the reason as text when it cannot be told (the peer is not on this
// machine, or it closed its socket before it was looked up: a closed socket
// no longer has an owner).
std::expected<uid_t, std::string> peer_uid(int connection);

// The same from one table only.
std::expected<uid_t, std::string> peer_uid_from(Table table, int connection);

}  // namespace davud_studio::peer_owner
