// A file mapped and then cut short faults where its pages are gone: watched,
// those pages read zeros and are counted; unwatched, the fault goes to the
// handler that was there before, and a handler that hands the fault back
// ends the process instead of looping.

#include "davud/fault-pages/fault_pages.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace fault_pages_test {

namespace fs = std::filesystem;

const std::size_t kPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

// A file of `pages` pages of the byte 0x5a, mapped read-only and shared, as
// a cache is; `cut` cuts the file to its first `kept` pages.
class CutFile {
 public:
  explicit CutFile(std::size_t pages) : bytes_(pages * kPage) {
    path_ = fs::path(DAVUD_TEST_TMP) / ("cut_" + std::to_string(::getpid()) + "_" + std::to_string(serial()++));
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::vector<char> fill(bytes_, 0x5a);
    EXPECT_EQ(::write(fd_, fill.data(), fill.size()), static_cast<ssize_t>(fill.size()));
    data_ = static_cast<const unsigned char*>(::mmap(nullptr, bytes_, PROT_READ, MAP_SHARED, fd_, 0));
    EXPECT_NE(data_, MAP_FAILED);
  }
  ~CutFile() {
    ::munmap(const_cast<unsigned char*>(data_), bytes_);
    ::close(fd_);
    fs::remove(path_);
  }
  void cut(std::size_t kept) { EXPECT_EQ(::ftruncate(fd_, static_cast<off_t>(kept * kPage)), 0); }
  const unsigned char* data() const { return data_; }
  std::size_t bytes() const { return bytes_; }
  // The sum of one byte of each page, read through the mapping.
  unsigned long touch_every_page() const {
    unsigned long sum = 0;
    for (std::size_t at = 0; at < bytes_; at += kPage) sum += *static_cast<const volatile unsigned char*>(data_ + at);
    return sum;
  }

 private:
  static std::atomic<int>& serial() {
    static std::atomic<int> n{0};
    return n;
  }
  fs::path path_;
  int fd_ = -1;
  std::size_t bytes_ = 0;
  const unsigned char* data_ = nullptr;
};

TEST(FaultPages, LostPagesOfAWatchedMappingReadZerosAndAreCounted) {
  ASSERT_TRUE(davud_fault_pages::install());
  EXPECT_TRUE(davud_fault_pages::installed());
  CutFile file(8);
  auto watch = davud_fault_pages::Watch::begin(file.data(), file.bytes());
  ASSERT_TRUE(watch.has_value());
  EXPECT_EQ(file.touch_every_page(), 8ul * 0x5a);
  EXPECT_FALSE(watch->damaged());

  file.cut(5);
  // Read from threads other than the one that watched it, as the audio thread would.
  std::vector<unsigned long> sums(3);
  std::vector<std::thread> readers;
  for (unsigned long& sum : sums) readers.emplace_back([&] { sum = file.touch_every_page(); });
  for (std::thread& reader : readers) reader.join();
  for (const unsigned long sum : sums) EXPECT_EQ(sum, 5ul * 0x5a) << "the three lost pages read zeros";
  EXPECT_EQ(watch->pages_lost(), 3u) << "each lost page is replaced once";
  EXPECT_TRUE(watch->damaged());
  // Every byte of a lost page is zero; the kept pages are untouched.
  EXPECT_EQ(file.data()[6 * kPage + 17], 0);
  EXPECT_EQ(file.data()[4 * kPage + kPage - 1], 0x5a);
  EXPECT_TRUE(davud_fault_pages::watched(file.data() + 7 * kPage));
  EXPECT_FALSE(davud_fault_pages::watched(file.data() + file.bytes()));
  EXPECT_TRUE(davud_fault_pages::install()) << "a second install keeps the first";
  EXPECT_EQ(file.touch_every_page(), 5ul * 0x5a);
}

// The handler runs between any two instructions of the interrupted code,
// also between a failed call and its caller's look at errno.
TEST(FaultPages, AReadOfALostPageLeavesErrnoAsItWas) {
  ASSERT_TRUE(davud_fault_pages::install());
  CutFile file(3);
  auto watch = davud_fault_pages::Watch::begin(file.data(), file.bytes());
  ASSERT_TRUE(watch.has_value());
  file.cut(1);
  // Through a volatile pointer: the compiler must store before the read and load after it.
  volatile int* const error = &errno;
  *error = ENOTTY;
  EXPECT_EQ(file.touch_every_page(), 0x5aul);
  EXPECT_EQ(*error, ENOTTY);
  EXPECT_EQ(watch->pages_lost(), 2u);
}

TEST(FaultPages, AWatchMovedHandsOverItsCountAndAnEndedOneFreesItsSlot) {
  ASSERT_TRUE(davud_fault_pages::install());
  CutFile file(2);
  auto first = davud_fault_pages::Watch::begin(file.data(), file.bytes());
  ASSERT_TRUE(first.has_value());
  davud_fault_pages::Watch moved = std::move(*first);
  file.cut(1);
  EXPECT_EQ(file.touch_every_page(), 0x5aul);
  EXPECT_EQ(moved.pages_lost(), 1u);
  EXPECT_EQ(first->pages_lost(), 0u) << "the moved-from watch holds nothing";
  moved.end();
  EXPECT_FALSE(davud_fault_pages::watched(file.data())) << "an ended watch no longer holds its range";
  // Slots are given back: far more watches than the table holds, one after another.
  for (std::size_t i = 0; i < 2 * davud_fault_pages::kWatchSlots; ++i) {
    ASSERT_TRUE(davud_fault_pages::Watch::begin(file.data(), file.bytes()).has_value()) << i;
  }
}

TEST(FaultPagesDeathTest, AFaultOnAMappingNoLongerWatchedEndsTheProcessAsWithoutTheHandler) {
  EXPECT_EXIT(
      {
        davud_fault_pages::install();
        CutFile file(4);
        { auto watch = davud_fault_pages::Watch::begin(file.data(), file.bytes()); }
        file.cut(1);
        (void)file.touch_every_page();
        std::_Exit(0);
      },
      testing::KilledBySignal(SIGBUS), "");
}

// The handler a test puts in place before the program's: it notes the
// address and makes the page readable itself, so that the read goes on.
std::atomic<std::uintptr_t> seen_by_previous{0};
void previous_that_recovers(int, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  seen_by_previous.store(address);
  ::mmap(reinterpret_cast<void*>(address & ~(kPage - 1)), kPage, PROT_READ, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS,
         -1, 0);
}

TEST(FaultPagesDeathTest, AFaultOutsideEveryWatchGoesToTheHandlerThatWasThereBefore) {
  EXPECT_EXIT(
      {
        struct sigaction before {};
        before.sa_sigaction = &previous_that_recovers;
        before.sa_flags = SA_SIGINFO;
        sigemptyset(&before.sa_mask);
        ::sigaction(SIGBUS, &before, nullptr);
        davud_fault_pages::install();
        CutFile watched(2);
        CutFile other(2);
        auto watch = davud_fault_pages::Watch::begin(watched.data(), watched.bytes());
        watched.cut(1);
        other.cut(1);
        const bool ours = watched.touch_every_page() == 0x5a && seen_by_previous.load() == 0;
        const bool theirs = other.touch_every_page() == 0x5a &&
                            seen_by_previous.load() == reinterpret_cast<std::uintptr_t>(other.data() + kPage);
        std::_Exit(ours && theirs && watch->pages_lost() == 1 ? 7 : 1);
      },
      testing::ExitedWithCode(7), "");
}

// A crash note installed to be reset: notes, then raises the signal again
// for its default action.
void previous_that_raises(int signal, siginfo_t*, void*) { ::raise(signal); }

// A handler put in front of the program's that hands every fault back to it.
struct sigaction program_handler {};
void in_front_and_chaining(int signal, siginfo_t* info, void* context) {
  program_handler.sa_sigaction(signal, info, context);
}

TEST(FaultPagesDeathTest, AHandlerThatRaisesOrHandsTheFaultBackEndsTheProcessInsteadOfLooping) {
  EXPECT_EXIT(
      {
        struct sigaction before {};
        before.sa_sigaction = &previous_that_raises;
        before.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER;
        sigemptyset(&before.sa_mask);
        ::sigaction(SIGBUS, &before, nullptr);
        davud_fault_pages::install();
        CutFile file(2);
        file.cut(1);
        (void)file.touch_every_page();
        std::_Exit(0);
      },
      testing::KilledBySignal(SIGBUS), "");
  EXPECT_EXIT(
      {
        davud_fault_pages::install();
        ::sigaction(SIGBUS, nullptr, &program_handler);
        struct sigaction front {};
        front.sa_sigaction = &in_front_and_chaining;
        front.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&front.sa_mask);
        ::sigaction(SIGBUS, &front, nullptr);
        // Put in front again, the program's handler now chains to the one that chains back.
        davud_fault_pages::install();
        CutFile watched(2);
        auto watch = davud_fault_pages::Watch::begin(watched.data(), watched.bytes());
        watched.cut(1);
        if (watched.touch_every_page() != 0x5a) std::_Exit(1);
        CutFile other(2);
        other.cut(1);
        (void)other.touch_every_page();
        std::_Exit(0);
      },
      testing::KilledBySignal(SIGBUS), "");
}

}  // namespace fault_pages_test
