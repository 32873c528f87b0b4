#pragma once
// Requests of the local control server on their way to the UI thread: the
// request with its one-shot reply path, and the bounded queue that carries
// them (many connection threads send, the UI thread receives).

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace davud_ui::control {

class ControlRequest {
public:
  // The request and the receiving end of its reply path.
  static std::pair<ControlRequest, std::future<nlohmann::json>> make(std::string method, nlohmann::json params);

  const std::string& method() const { return method_; }
  const nlohmann::json& params() const { return params_; }

  // Sends the one reply; later calls do nothing. Dropping an unanswered
  // request closes the reply path, which the waiting side sees at once.
  void reply(nlohmann::json value);

private:
  std::string method_;
  nlohmann::json params_;
  std::promise<nlohmann::json> reply_;
  bool answered_ = false;
};

// {"ok":true,"result":...}
nlohmann::json ok(nlohmann::json result);
// {"error":...,"ok":false}
nlohmann::json err(std::string_view text);

namespace control_detail {
struct Shared;
}

enum class SendResult { Accepted, Full, Closed };

// The sending side; copies share the queue. The queue closes for receivers
// when the last sender is gone.
class ControlSender {
public:
  ControlSender() = default;
  explicit ControlSender(std::shared_ptr<control_detail::Shared> shared);
  ControlSender(const ControlSender& other);
  ControlSender& operator=(const ControlSender& other);
  ControlSender(ControlSender&&) noexcept = default;
  ControlSender& operator=(ControlSender&&) noexcept;
  ~ControlSender();

  // Never waits: a full queue hands the request back unsent.
  SendResult try_send(ControlRequest& request);

private:
  void release();
  std::shared_ptr<control_detail::Shared> shared_;
};

class ControlReceiver {
public:
  ControlReceiver() = default;
  explicit ControlReceiver(std::shared_ptr<control_detail::Shared> shared);
  ControlReceiver(ControlReceiver&&) noexcept = default;
  ControlReceiver& operator=(ControlReceiver&&) noexcept;
  ~ControlReceiver();

  std::optional<ControlRequest> try_receive();
  // Waits up to `timeout_ms` for a request (for harnesses and tests).
  std::optional<ControlRequest> receive_for(int timeout_ms);
  // True once no sender remains and the queue is empty.
  bool finished() const;

private:
  void release();
  std::shared_ptr<control_detail::Shared> shared_;
};

// A queue with room for `capacity` requests.
std::pair<ControlSender, ControlReceiver> make_queue(std::size_t capacity);

}  // namespace davud_ui::control
