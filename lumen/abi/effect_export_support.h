#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "async_operation.h"
#include "cobject_tree.h"
#include "effect_wire.h"
#include "engine/engine_failure.h"
#include "engine/message.h"
#include "lumen_wire.h"
#include "wire_free.h"
#include "wire_reply_form.h"

// Reading the arguments of the effects and colour modules' exports and answering synchronous
// calls. An argument tree is read and freed on the caller's thread; a tree that cannot be read
// becomes the operation's failure instead of an exception leaving the export.
namespace lumen {

// An argument read out of its tree on the caller's thread, or the reason it could not be; the
// tree is freed either way. The work reports the reason as the operation's failure.
template <typename Value>
struct Argument {
  std::optional<Value> value;
  std::string failure;

  const Value& get() const {
    if (!value) {
      throw EngineFailure(failure);
    }
    return *value;
  }
};

template <typename Tree, typename Convert>
auto readArgument(Tree* tree, Convert convert) {
  const auto owned = takeWire(tree);
  using Value = decltype(convert(tree));
  try {
    return Argument<Value>{convert(tree), {}};
  } catch (const std::exception& failure) {
    return Argument<Value>{std::nullopt, failure.what()};
  }
}

inline Argument<std::string> readText(wire_cst_list_prim_u_8_strict* text) {
  return readArgument(text, [](const wire_cst_list_prim_u_8_strict* value) { return wireText(value); });
}

inline Argument<Effect> readEffect(wire_cst_effect* effect) {
  return readArgument(effect, [](const wire_cst_effect* value) { return effectFromWire(value); });
}

inline Argument<EffectColorScheme> readScheme(wire_cst_effect_color_scheme* scheme) {
  return readArgument(scheme,
                      [](const wire_cst_effect_color_scheme* value) { return colorSchemeFromWire(value); });
}

// A synchronous operation's reply: the work's payload, or its failure as the given reply. A
// failure armed for the operation answers in its place.
template <typename Work>
lumen_cobject* answerSync(std::string_view export_name, FailureReply failure_reply, Work work) {
  const std::string_view operation = operationOf(export_name).operation;
  root().operations().called(operation);
  if (const std::optional<FaultInjector::Fault> injected = root().faults().take(operation)) {
    return newSyncReply(injectedReply(*injected));
  }
  try {
    return newSyncReply(successReply(work()));
  } catch (const std::exception& failure) {
    return newSyncReply(failureReply(failure_reply, failure));
  }
}

}  // namespace lumen
