// The server's side of JSON-RPC and the protocol's lifecycle, over any
// reader of frames and any sink of messages; what each method does is
// handed in (on_request, on_notification).
//
// The lifecycle: `initialize` first (any other request before it is
// answered -32002, a notification dropped); then requests go to their
// handlers, an unknown one answered -32601 and an unknown notification
// ignored; after `shutdown`, requests are answered -32600; `exit` ends the
// run with status 0 after `shutdown`, else 1, and so does the end of the
// input. A body that is not JSON is answered -32700, one that is no
// message -32600, and the server goes on. `$/cancelRequest` for a request
// not yet handled answers it -32800 in its stead: requests whose bytes are
// all read wait in a queue, where a cancellation finds them.
//
// The server asks the client too (send_request): each answer goes to the
// handler given with its request, once; an answer to no request of its
// own is ignored.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "programs/lsp/framing.hpp"
#include "programs/lsp/incoming_message.hpp"
#include "programs/lsp/positions.hpp"

namespace hextab::lsp {

namespace error_code {
inline constexpr int parse_error = -32700;
inline constexpr int invalid_request = -32600;
inline constexpr int method_not_found = -32601;
inline constexpr int invalid_params = -32602;
inline constexpr int internal_error = -32603;
inline constexpr int server_not_initialized = -32002;
inline constexpr int request_cancelled = -32800;
}  // namespace error_code

// What a request's handler throws to answer with an error.
struct ResponseError : std::runtime_error {
  ResponseError(int error_code, const std::string& message)
      : std::runtime_error(message), code(error_code) {}
  int code;
};

// Where the server's messages go: standard output, or a test's list.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void send(const Json& message) = 0;
};

// A message as the sink's writer frames it: compact JSON, whose strings
// are UTF-8 (a byte that is not is written as U+FFFD).
std::string message_text(const Json& message);

class Server {
 public:
  using RequestHandler = std::function<Json(const IncomingMessage& message)>;
  using NotificationHandler = std::function<void(const IncomingMessage& message)>;
  using Log = std::function<void(std::string_view line)>;

  Server(MessageSink& sink, std::string name, std::string version, Log log);

  void on_request(const std::string& method, RequestHandler handler);
  void on_notification(const std::string& method, NotificationHandler handler);
  // Given `initialize`'s params before it is answered.
  void on_initialize(std::function<void(const Json& params)> handler);
  // The capabilities that `initialize` answers with, beside the position
  // encoding: for the handlers to fill in.
  Json& capabilities() { return capabilities_; }

  // The encoding agreed on by `initialize`: UTF-8 when the client offers
  // it, else UTF-16.
  PositionEncoding encoding() const { return encoding_; }
  // What the client said it can do, as `initialize` gave it (its
  // params' "capabilities"): an empty object before, or when it gave none.
  const Json& client_capabilities() const { return client_capabilities_; }
  void send_notification(const std::string& method, Json params);
  // A request of the server's; `answered` is given the answer's result, or
  // its error (an object with "code" and "message") when it failed.
  using Answered = std::function<void(const Json* result, const Json* error)>;
  void send_request(const std::string& method, Json params, Answered answered);

  // Reads and handles messages until `exit` or the end of the input;
  // returns the exit status.
  int run(MessageReader& reader);

 private:
  enum class State { starting, running, shutting_down };
  struct Queued {
    std::optional<IncomingMessage> message;  // nothing: a frame answered -32700
    std::string why;
    bool cancelled = false;
  };

  void queue_frame(Frame& frame);
  void note_cancellation(const IncomingMessage& cancel);
  void handle(Queued& queued);
  void handle_request(const IncomingMessage& message, const Json& id);
  void handle_notification(const IncomingMessage& message, const std::string& method);
  void handle_answer(const Json& answer);
  Json initialize(const IncomingMessage& message);
  void respond(const Json& id, Json result);
  void respond_error(const Json& id, int code, const std::string& message);

  MessageSink& sink_;
  std::string name_;
  std::string version_;
  Log log_;
  std::map<std::string, RequestHandler, std::less<>> requests_;
  std::map<std::string, NotificationHandler, std::less<>> notifications_;
  std::function<void(const Json& params)> on_initialize_;
  Json capabilities_ = Json::object();
  PositionEncoding encoding_ = PositionEncoding::utf16;
  Json client_capabilities_ = Json::object();
  State state_ = State::starting;
  std::optional<int> exit_status_;
  std::deque<Queued> queue_;
  std::int64_t last_request_ = 0;
  std::map<std::int64_t, Answered> asked_;  // the server's requests not yet answered
};

}  // namespace hextab::lsp
