#pragma once
// The process's table of open files, grown to its working size before any
// thread shares it. The kernel grows the table by doubling it, and where
// other threads share the table each growth first waits for every processor
// to pass a quiescent point (an RCU grace period, some 10 ms): a start that
// opens a project of 64 tracks keeps ~150 files open, two such waits on its
// path. Grown while the process has one thread, it never waits.

namespace davud_studio::file_table {

// Room for descriptors up to the process's limit of open files, at most
// kWorkingSize; nothing where the table is that large already or no
// descriptor can be made. Call it before the first thread starts.
inline constexpr int kWorkingSize = 1024;
void grow_to_working_size() noexcept;

}  // namespace davud_studio::file_table
