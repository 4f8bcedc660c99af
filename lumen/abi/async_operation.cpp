#include "async_operation.h"

#include <charconv>
#include <string>

#include "wire_free.h"
#include "wire_reply_form.h"

namespace lumen {

std::optional<std::int64_t> takeSinkPort(wire_cst_list_prim_u_8_strict* sink) {
  const OwnedWire<wire_cst_list_prim_u_8_strict> owned = takeWire(sink);
  const std::string digits = wireText(sink);
  std::int64_t port = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return port;
}

}  // namespace lumen
