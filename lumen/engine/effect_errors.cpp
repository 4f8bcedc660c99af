/*
 * Builds the reply for an effect error as a list whose length depends on the kind.
 */
#include "engine/effect_errors.h"

#include <vector>

namespace lumen {

Message effectErrorReply(const EffectError& error) {
  std::vector<Message> fields = {Message::integer(static_cast<std::int32_t>(error.kind)),
                                 Message::text(error.effectId)};
  // A compileError gives [0, id, message, line numbers], an internalError [2, id, message], and an
  // effectParked just [4, id]. Fields that a kind does not carry are left out even if set.
  switch (error.kind) {
    case EffectErrorKind::compileError:
    case EffectErrorKind::runtimeError:
      fields.push_back(Message::text(error.message));
      fields.push_back(Message::int32List(error.lineNumbers));
      break;
    case EffectErrorKind::internalError:
      fields.push_back(Message::text(error.message));
      break;
    case EffectErrorKind::runtimeExceeded:
    case EffectErrorKind::effectParked:
      break;
  }
  return Message::list(std::move(fields));
}

}  // namespace lumen
