#pragma once

#include <memory>

namespace glowmere::update {

// The identity of one update client: results carry it and are compared with it by address only, so
// nothing but the client that made a result can pass for its maker.
struct UpdateClientToken {};
using UpdateClientTokenPtr = std::shared_ptr<const UpdateClientToken>;

}  // namespace glowmere::update
