/*
 * Builds each reply as a two-element list of action code and payload: 0 for success, 1 for an
 * error, 2 for a stream's end and 3 for a panic.
 */
#include "engine/message.h"

namespace lumen {

namespace {

Message reply(std::int64_t action, Message payload) {
  std::vector<Message> elements;
  elements.reserve(2);
  elements.push_back(Message::integer(action));
  elements.push_back(std::move(payload));
  return Message::list(std::move(elements));
}

}  // namespace

Message successReply(Message payload) {
  return reply(0, std::move(payload));
}
Message errorReply(std::string message) {
  return reply(1, Message::text(std::move(message)));
}
Message streamEndReply() {
  // The null payload keeps the two-element shape.
  return reply(2, Message::null());
}
Message panicReply(std::string message) {
  return reply(3, Message::text(std::move(message)));
}

}  // namespace lumen
