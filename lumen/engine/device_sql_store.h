#pragma once

#include "engine/device_store.h"
#include "store/store.h"

namespace lumen {

// The fixture devices in the engine's database, as JSON records.
class SqlDeviceStore : public DeviceStore {
 public:
  explicit SqlDeviceStore(Store& store) : store_(store) {}

  std::vector<FixtureDevice> all() override;
  void put(const FixtureDevice& device) override;
  bool remove(const std::string& id) override;

 private:
  Store& store_;
};

}  // namespace lumen
