#pragma once

#include <QString>
#include <functional>

namespace glowmere::update::testing_support {

// The text form of the update error `action` raises ("FormatException: ...", "Type error: ..."),
// or "<no error>".
QString updateErrorOf(const std::function<void()>& action);

}  // namespace glowmere::update::testing_support
