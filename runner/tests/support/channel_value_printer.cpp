/*
 * Prints a channel value by turning it into JSON and writing that as canonical text.
 */
#include "support/channel_value_printer.h"

#include "core/json_canonical_writer.h"
#include "support/channel_value_json.h"

namespace glowmere::runner {

void PrintTo(const ChannelValue& value, std::ostream* out) {
  *out << hoistwarden::SerializeCanonicalJson(testing::ToJson(value));
}

}  // namespace glowmere::runner
