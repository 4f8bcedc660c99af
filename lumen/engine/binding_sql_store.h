#pragma once

#include "engine/binding_store.h"
#include "store/store.h"

namespace lumen {

// The MIDI bindings in the engine's database, as JSON records keyed by their event.
class SqlBindingStore : public BindingStore {
 public:
  explicit SqlBindingStore(Store& store) : store_(store) {}

  std::vector<MidiBinding> all() override;
  void put(const MidiBinding& binding) override;
  void remove(const MidiBinding& binding) override;

 private:
  Store& store_;
};

}  // namespace lumen
