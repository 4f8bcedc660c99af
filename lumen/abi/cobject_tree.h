#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/message.h"
#include "lumen_wire.h"

namespace lumen {

// The message objects of one message. It owns every node, array and text; the root stays valid
// for the tree's lifetime.
class CObjectTree {
 public:
  explicit CObjectTree(const Message& message);
  CObjectTree(const CObjectTree&) = delete;
  CObjectTree& operator=(const CObjectTree&) = delete;

  lumen_cobject* root() { return root_; }

 private:
  lumen_cobject* build(const Message& message);

  std::deque<lumen_cobject> nodes_;
  std::deque<std::vector<lumen_cobject*>> arrays_;
  std::deque<std::string> texts_;
  std::deque<std::vector<std::int32_t>> int32Lists_;
  std::deque<std::vector<float>> float32Lists_;
  std::deque<std::vector<std::uint64_t>> uint64Lists_;
  lumen_cobject* root_;
};

// Reply objects of synchronous entry points: created here, freed through
// qxb_free_wire_sync_lumen2qxh_dco.
lumen_cobject* newSyncReply(const Message& message);
void freeSyncReply(lumen_cobject* reply);

}  // namespace lumen
