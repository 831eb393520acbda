/*
 * Reads framed JSON-RPC messages into a queue and handles them one at a time inside run(), so the
 * members need no lock. queue_frame() parses each body and marks the waiting requests that a
 * cancellation names; handle() then checks the message's form and passes it on as an answer, a
 * notification or a request. state_ moves forward only in handle_request(), and decides which
 * messages get as far as the handlers given beforehand. What goes out passes through sink_, and a
 * handler's exception becomes an error response or a log line.
 */
#include "programs/lsp/server.hpp"

#include <algorithm>
#include <utility>

namespace hextab::lsp {

namespace {

// A null id fails, and so does one with a fraction such as 1.5; handle() then answers with a null
// id.
bool is_valid_id(const Json& id) {
  return id.is_number_integer() || id.is_string();
}

bool offers_utf8(const Json& params) {
  const Json::json_pointer where("/capabilities/general/positionEncodings");
  // contains() walks the whole path, so at() below cannot throw for a step that the client left
  // out.
  if (!params.is_object() || !params.contains(where)) return false;
  const Json& offered = params.at(where);
  return offered.is_array() && std::find(offered.begin(), offered.end(), "utf-8") != offered.end();
}

}  // namespace

std::string message_text(const Json& message) {
  // The default error handler would throw on a string that is not UTF-8; this one still gives a
  // message to send.
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Server::Server(MessageSink& sink, std::string name, std::string version, Log log)
    : sink_(sink), name_(std::move(name)), version_(std::move(version)), log_(std::move(log)) {}

void Server::on_request(const std::string& method, RequestHandler handler) {
  // A second handler for a method replaces the first. One given for initialize or shutdown is
  // never called, since handle_request() deals with both before it looks here.
  requests_[method] = std::move(handler);
}

void Server::on_notification(const std::string& method, NotificationHandler handler) {
  notifications_[method] = std::move(handler);
}

void Server::on_initialize(std::function<void(const Json& params)> handler) {
  on_initialize_ = std::move(handler);
}

void Server::send_notification(const std::string& method, Json params) {
  sink_.send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

void Server::send_request(const std::string& method, Json params, Answered answered) {
  const std::int64_t id = ++last_request_;
  // Kept before the message is sent, so the handler is in place however soon the answer comes. The
  // first id is 1.
  asked_[id] = std::move(answered);
  sink_.send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
}

void Server::handle_answer(const Json& answer) {
  const Json& id = answer.at("id");
  if (!id.is_number_integer()) return;
  const auto asked = asked_.find(id.get<std::int64_t>());
  if (asked == asked_.end()) return;
  // Moved out and erased before the call: the handler may itself call send_request(), which
  // changes asked_, and a second answer with this id finds nothing.
  const Answered answered = std::move(asked->second);
  asked_.erase(asked);
  const auto result = answer.find("result");
  const auto error = answer.find("error");
  try {
    // A member that is absent gives a null pointer, while "result": null gives a pointer to a JSON
    // null. Both point into `answer`, so a handler must copy what it keeps.
    answered(result != answer.end() ? &*result : nullptr,
             error != answer.end() ? &*error : nullptr);
  } catch (const std::exception& failure) {
    log_(std::string("an answer to the server's request: ") + failure.what());
  }
}

void Server::respond(const Json& id, Json result) {
  sink_.send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void Server::respond_error(const Json& id, int code, const std::string& message) {
  sink_.send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

int Server::run(MessageReader& reader) {
  Frame frame;
  while (!exit_status_) {
    // Waits for input only when nothing is queued; otherwise the loop below takes just what is
    // already buffered, and the oldest message is handled.
    if (queue_.empty()) {
      if (!reader.next(frame)) break;
      queue_frame(frame);
    }
    // What is read already waits in the queue, where a cancellation finds it.
    while (reader.next_if_buffered(frame)) queue_frame(frame);
    // Off the queue before it is handled, so a cancellation read later no longer finds this
    // request.
    Queued queued = std::move(queue_.front());
    queue_.pop_front();
    handle(queued);
  }
  if (!exit_status_) log_("the input ended before an exit notification");
  return exit_status_.value_or(state_ == State::shutting_down ? 0 : 1);
}

void Server::queue_frame(Frame& frame) {
  Queued queued;
  // A frame that cannot be read is queued too, without a message, so that its error goes out in
  // its turn.
  if (frame.malformed) {
    queued.why = "a malformed header: " + frame.why;
  } else {
    queued.message = read_message(std::move(frame.body), queued.why);
  }
  // value() throws on anything but an object, hence the is_object() before it.
  if (queued.message && queued.message->json.is_object() &&
      queued.message->json.value("method", Json()) == "$/cancelRequest") {
    // Done before the push below, so only messages that came earlier are marked. The cancellation
    // is then queued like any notification.
    note_cancellation(*queued.message);
  }
  queue_.push_back(std::move(queued));
}

void Server::note_cancellation(const IncomingMessage& cancel) {
  const Json::json_pointer where("/params/id");
  if (!cancel.json.contains(where)) return;
  const Json& id = cancel.json.at(where);
  for (Queued& queued : queue_) {
    // Asking for a method passes over answers to the server's own requests, whose ids are numbered
    // apart and may be equal. A null id matches notifications, which have none, but handle() never
    // looks at their mark.
    if (queued.message && queued.message->json.is_object() &&
        queued.message->json.contains("method") && queued.message->json.value("id", Json()) == id) {
      queued.cancelled = true;
    }
  }
}

void Server::handle(Queued& queued) {
  if (!queued.message) {
    respond_error(nullptr, error_code::parse_error, queued.why);
    return;
  }
  const Json& json = queued.message->json;
  if (!json.is_object()) {
    respond_error(nullptr, error_code::invalid_request, "a message is a JSON object");
    return;
  }
  const auto method = json.find("method");
  const auto id = json.find("id");
  // Checked before any other use of the id, so the errors below repeat only an id of a valid type.
  if (id != json.end() && !is_valid_id(*id)) {
    respond_error(nullptr, error_code::invalid_request, "a request's id is a number or a string");
    return;
  }
  // The conditional makes a temporary, a copy of the id or a null, which the reference keeps alive
  // to the end of the function.
  const Json& id_or_null = id != json.end() ? *id : Json();
  if (json.value("jsonrpc", Json()) != "2.0" || (method != json.end() && !method->is_string())) {
    respond_error(id_or_null, error_code::invalid_request,
                  "a message has \"jsonrpc\": \"2.0\" and a method that is a string");
    return;
  }
  if (method == json.end()) {
    // With no method, {"id": 7, "result": null} is an answer, but {"id": 7} alone is an invalid
    // request, answered with id 7.
    if (id != json.end() && (json.contains("result") || json.contains("error"))) {
      handle_answer(json);  // to a request of the server's
      return;
    }
    respond_error(id_or_null, error_code::invalid_request, "a message without a method");
  } else if (id == json.end()) {
    handle_notification(*queued.message, method->get<std::string>());
  } else if (queued.cancelled) {
    respond_error(*id, error_code::request_cancelled, "the request was cancelled");
  } else {
    handle_request(*queued.message, *id);
  }
}

void Server::handle_request(const IncomingMessage& message, const Json& id) {
  // handle() has made sure that the method is there and is a string, so neither at() nor get_ref()
  // throws.
  const std::string& method = message.json.at("method").get_ref<const std::string&>();
  if (method == "initialize") {
    if (state_ != State::starting) {
      respond_error(id, error_code::invalid_request, "initialize comes once");
      return;
    }
    respond(id, initialize(message));
    state_ = State::running;
    return;
  }
  if (state_ == State::starting) {
    respond_error(id, error_code::server_not_initialized, "the server is not initialized");
    return;
  }
  if (state_ == State::shutting_down) {
    respond_error(id, error_code::invalid_request, "the server is shutting down");
    return;
  }
  if (method == "shutdown") {
    state_ = State::shutting_down;
    respond(id, nullptr);
    return;
  }
  const auto handler = requests_.find(method);
  if (handler == requests_.end()) {
    respond_error(id, error_code::method_not_found, "no method " + method);
    return;
  }
  // The catches go from the particular to the general, as std::exception would take the other two.
  // A Json::exception counts as bad params: a handler that calls at() for a member the client did
  // not send answers -32602.
  try {
    respond(id, handler->second(message));
  } catch (const ResponseError& error) {
    respond_error(id, error.code, error.what());
  } catch (const Json::exception& error) {
    respond_error(id, error_code::invalid_params, error.what());
  } catch (const std::exception& error) {
    respond_error(id, error_code::internal_error, error.what());
  }
}

void Server::handle_notification(const IncomingMessage& message, const std::string& method) {
  if (method == "exit") {
    // Obeyed in any state. run() sees the status before it takes the next message, so whatever is
    // still queued goes unhandled.
    exit_status_ = state_ == State::shutting_down ? 0 : 1;
    return;
  }
  if (state_ == State::starting) return;  // dropped until initialize
  const auto handler = notifications_.find(method);
  if (handler == notifications_.end()) return;
  try {
    handler->second(message);
  } catch (const std::exception& error) {
    // A notification has no response to carry the failure, so it goes to the log and the run
    // continues.
    log_(method + ": " + error.what());
  }
}

Json Server::initialize(const IncomingMessage& message) {
  const Json params = message.json.value("params", Json());
  encoding_ = offers_utf8(params) ? PositionEncoding::utf8 : PositionEncoding::utf16;
  if (params.is_object() && params.contains("capabilities") && params["capabilities"].is_object()) {
    client_capabilities_ = params["capabilities"];
  }
  // Called once the encoding and the client's capabilities are set, and before capabilities_ is
  // copied, so the handler can read the first two and still change what the server offers.
  if (on_initialize_) on_initialize_(params);
  Json capabilities = capabilities_;
  capabilities["positionEncoding"] = encoding_name(encoding_);
  return {{"capabilities", std::move(capabilities)},
          {"serverInfo", {{"name", name_}, {"version", version_}}}};
}

}  // namespace hextab::lsp
