/*
 * Tests the ordering, refusal and shutdown rules of the channels that carry commands between
 * threads. The test bodies send first and then drain with try_recv, whose false result ends the
 * loop.
 */
#include "davud/playback/channel.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "davud/playback/cmd.h"

namespace playback_test::channel_test {
namespace channel_test_detail {

using namespace davud_playback;

TEST(PlaybackChannel, CommandsArriveInOrderFromOneSender) {
  auto [tx, rx] = channel::unbounded<Cmd>();
  ASSERT_TRUE(tx.send(Cmd{cmd::Stop{}}));
  ASSERT_TRUE(tx.send(Cmd{cmd::Play{.end = 100, .loop = {}, .start = 10}}));
  ASSERT_TRUE(tx.send(Cmd{cmd::Locate{5}}));
  Cmd got;
  std::vector<std::size_t> order;
  while (rx.try_recv(got)) order.push_back(got.index());
  // These are the positions of Stop, Play and Locate within Cmd, so reordering its alternatives
  // changes the numbers.
  EXPECT_EQ(order, (std::vector<std::size_t>{7, 5, 8}));
}

TEST(PlaybackChannel, SendingToAGoneReceiverFailsAndKeepsTheValue) {
  auto [tx, rx] = channel::unbounded<std::unique_ptr<int>>();
  { auto drop = std::move(rx); }
  auto value = std::make_unique<int>(7);
  // The pointer is passed without std::move, so a failed send has to leave it with the caller.
  EXPECT_FALSE(tx.send(value));
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, 7);
}

TEST(PlaybackChannel, BoundedRefusesWhenFullAndReportsDisconnection) {
  auto [tx, rx] = channel::bounded<int>(16);
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(tx.send(i));
  EXPECT_FALSE(tx.send(16));
  int got = -1;
  ASSERT_TRUE(rx.try_recv(got));
  EXPECT_EQ(got, 0);
  EXPECT_TRUE(tx.send(16));
  EXPECT_FALSE(rx.disconnected());
  { auto drop = std::move(tx); }
  EXPECT_TRUE(rx.disconnected());
  int count = 0;
  while (rx.try_recv(got)) ++count;
  // 15 values left after the first read, plus the 16 sent into the freed place.
  EXPECT_EQ(count, 16);  // what was queued is still read
}

TEST(PlaybackChannel, ManySendersOneReceiver) {
  auto [tx, rx] = channel::unbounded<int>();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([sender = tx, t]() mutable {
      for (int i = 0; i < 1000; ++i) sender.send(t * 1000 + i);
    });
  }
  for (auto& th : threads) th.join();
  int got = 0;
  std::vector<int> last(4, -1);
  int count = 0;
  while (rx.try_recv(got)) {
    // 2017 is message 17 of sender 2; order between different senders is left open.
    EXPECT_GT(got % 1000, last[got / 1000]);  // per sender in order
    last[got / 1000] = got % 1000;
    ++count;
  }
  EXPECT_EQ(count, 4000);
}

}  // namespace channel_test_detail
}  // namespace playback_test::channel_test
