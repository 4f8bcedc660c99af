/*
 * Reads a device's address back out of its detail text and plays a list of health changes against
 * the steady clock. A producer polls the list every 10 ms and passes due changes to set, which
 * updates the map under the mutex and then tells the listener; of reads the same map from other
 * threads.
 */
#include "engine/fixture_device.h"

#include <algorithm>
#include <sstream>

#include "engine/fixture_discovery.h"
#include "engine/periodic_producer.h"
#include "engine/simulation.h"

namespace lumen {

namespace {

// How often the health timeline looks at the clock.
constexpr std::chrono::milliseconds kTimelineStep{10};

}  // namespace

std::string deviceDetailText(const std::string& kind, const std::string& ipAddress, std::uint16_t port) {
  return kind + " " + ipAddress + ":" + std::to_string(port);
}

// Reverses deviceDetailText: the first word is the kind, and the second is split at its last
// colon, so colons inside the address itself survive. Text without a colon leaves the IP address
// empty and the port 0.
FixtureAddress networkAddress(const FixtureDevice& device) {
  FixtureAddress address{device.id, device.name, device.name + ".local", {}, 0};
  std::istringstream detail(device.detailText);
  std::string kind;
  std::string endpoint;
  detail >> kind >> endpoint;
  const std::size_t colon = endpoint.rfind(':');
  if (colon == std::string::npos) {
    return address;
  }
  address.ipAddress = endpoint.substr(0, colon);
  const std::string port = endpoint.substr(colon + 1);
  // At most five digits reach stoul, so it cannot throw. A value such as 70000 passes this test
  // but not the range check below, and gives port 0.
  if (!port.empty() && port.size() <= 5 && std::all_of(port.begin(), port.end(), ::isdigit)) {
    const unsigned long value = std::stoul(port);
    address.port = value <= 65535 ? static_cast<std::uint16_t>(value) : 0;
  }
  return address;
}

DeviceHealth::DeviceHealth(std::shared_ptr<const Simulation> simulation, Listener listener)
    : simulation_(std::move(simulation)),
      listener_(std::move(listener)),
      started_(std::chrono::steady_clock::now()) {
  if (simulation_->healthChanges.empty()) {
    return;
  }
  timeline_ = std::make_unique<PeriodicProducer>(kTimelineStep, [this] {
    const auto elapsed = std::chrono::steady_clock::now() - started_;
    // The file's changes in their order; each waits for its own time in its round.
    const auto& changes = simulation_->healthChanges;
    const auto& cycle = simulation_->healthCycle;
    const auto due = [&] {
      // With a cycle of 1000 ms, a change set for 300 ms falls due at 2300 ms in round 2; rounds
      // count from 0.
      const auto roundStart = cycle ? *cycle * round_ : std::chrono::milliseconds(0);
      return roundStart + changes[nextChange_].after <= elapsed;
    };
    // A loop rather than a single test, so changes that fell due together or during a late step
    // are all applied in one pass.
    while (nextChange_ < changes.size() && due()) {
      const HealthChange& change = changes[nextChange_++];
      set(change.deviceId, change.health);
      if (nextChange_ == changes.size() && cycle) {
        nextChange_ = 0;
        ++round_;
      }
    }
    // False after the last change ends the timeline. With a cycle the index has just wrapped to 0,
    // so the timeline goes on.
    return nextChange_ < changes.size();
  });
}

DeviceHealth::~DeviceHealth() {
  // The callback uses the map, the mutex and the listener, so the timeline has to end before they
  // are destroyed.
  timeline_.reset();
}

FixtureHealth DeviceHealth::of(const std::string& deviceId) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = health_.find(deviceId);
  return found == health_.end() ? FixtureHealth{} : found->second;
}

void DeviceHealth::set(const std::string& deviceId, FixtureHealth health) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    FixtureHealth& slot = health_[deviceId];
    if (slot == health) {
      return;
    }
    slot = std::move(health);
  }
  // Called after the lock is released, so the listener can ask of() for the new health without
  // deadlocking.
  listener_(deviceId);
}

}  // namespace lumen
