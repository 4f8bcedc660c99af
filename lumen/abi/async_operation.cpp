/*
 * Turns export names into queue and operation names, failures into replies, and sink texts into
 * port numbers. The async and sync helpers rely on it to route a call.
 */
#include "async_operation.h"

#include <charconv>
#include <string>

#include "wire_free.h"
#include "wire_reply_form.h"

namespace lumen {

namespace {

constexpr std::string_view kOperationPrefix = "qxbgen_glowmere_wire__qxroot__api__";

}  // namespace

OperationName operationOf(std::string_view export_name) {
  std::string_view operation = export_name;
  if (operation.starts_with(kOperationPrefix)) {
    operation.remove_prefix(kOperationPrefix.size());
  }
  // Without a "__" find returns npos and the whole name becomes the module. Both results are views
  // into export_name, which must outlive them.
  std::string_view module = operation.substr(0, operation.find("__"));
  // A strip fixture is a stored fixture: its write is ordered with the fixture module's calls.
  if (module == "strip_fixture") {
    module = "fixture";
  }
  return OperationName{module, operation};
}

Message failureReply(FailureReply failure_reply, const std::exception& failure) {
  return failure_reply == FailureReply::kEngineError ? errorReply(failure.what())
                                                     : panicReply(failure.what());
}

Message injectedReply(const FaultInjector::Fault& fault) {
  return fault.kind == FaultInjector::Kind::kEngineError ? errorReply(fault.message)
                                                         : panicReply(fault.message);
}

std::optional<std::int64_t> takeSinkPort(wire_cst_list_prim_u_8_strict* sink) {
  // Holds the tree until the function returns, so the text is freed on both exits, after wireText
  // has copied it.
  const OwnedWire<wire_cst_list_prim_u_8_strict> owned = takeWire(sink);
  const std::string digits = wireText(sink);
  std::int64_t port = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // The whole text must be one number that fits: "12x" stops early and is refused.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return port;
}

}  // namespace lumen
