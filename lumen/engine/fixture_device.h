#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The records of the fixture-device module: a stored light device and its health.
namespace lumen {

struct FixtureHealth {
  enum class Kind { ok, unreachable, warning, error };
  Kind kind = Kind::ok;
  // The reason of unreachable and error.
  std::string reason;
  // The texts of warning.
  std::vector<std::string> warnings;

  bool operator==(const FixtureHealth&) const = default;
};

struct FixtureDevice {
  std::string id;
  std::string name;
  std::string model;
  std::int32_t lightCount = 0;
  std::int32_t fps = 0;
  float maxBrightness = 1.0F;
  FixtureHealth health;
  std::string detailText;

  bool operator==(const FixtureDevice&) const = default;
};

struct FixtureAddress;
struct Simulation;
class PeriodicProducer;

// Where a device answers, read from the device alone (its detail text says where pairing found it).
FixtureAddress networkAddress(const FixtureDevice& device);
// The detail text pairing gives a device: its kind, then its IP address and port.
std::string deviceDetailText(const std::string& kind, const std::string& ipAddress, std::uint16_t port);

// The simulated devices' health over time: each configured change applies at its time after the
// engine started (in every round, when the changes repeat) and is announced to the listener with
// the device's id.
class DeviceHealth {
 public:
  using Listener = std::function<void(const std::string& deviceId)>;

  DeviceHealth(std::shared_ptr<const Simulation> simulation, Listener listener);
  ~DeviceHealth();
  DeviceHealth(const DeviceHealth&) = delete;
  DeviceHealth& operator=(const DeviceHealth&) = delete;

  // The device's current health; ok until a change says otherwise.
  FixtureHealth of(const std::string& deviceId);
  // Applies a change now (the timeline, and tests).
  void set(const std::string& deviceId, FixtureHealth health);

 private:
  std::shared_ptr<const Simulation> simulation_;
  Listener listener_;
  std::mutex mutex_;
  std::map<std::string, FixtureHealth, std::less<>> health_;
  std::size_t nextChange_ = 0;
  std::int64_t round_ = 0;
  std::chrono::steady_clock::time_point started_;
  std::unique_ptr<PeriodicProducer> timeline_;
};

}  // namespace lumen
