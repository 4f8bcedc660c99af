#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/fixture_device.h"
#include "engine/periodic_producer.h"
#include "engine/simulation.h"

// The fixture-discovery module: searching the (simulated) network for devices and pairing with
// what was found.
namespace lumen {

struct FixtureAddress {
  std::string addressId;
  std::string name;
  std::string hostText;
  std::string ipAddress;
  std::uint16_t port = 0;

  bool operator==(const FixtureAddress&) const = default;
};

struct FixtureResult {
  std::string id;
  FixtureType type = FixtureType::wled;
  FixtureAddress address;

  bool operator==(const FixtureResult&) const = default;
};

struct PairingError {
  enum class Kind { notInPairingMode, pairingFailed };
  Kind kind = Kind::notInPairingMode;
  std::string reason;
};

// Exactly one of the two is set.
struct PairingResult {
  std::optional<FixtureDevice> device;
  std::optional<PairingError> error;
};

namespace fixture_discovery_errors {
std::string unknownDevice(const std::string& id);
}  // namespace fixture_discovery_errors

class FixtureDiscovery {
 public:
  // Sends one result; false when its receiver is gone.
  using Emit = std::function<bool(const FixtureResult&)>;
  // Ends the search's stream with an error item carrying the text.
  using EmitError = std::function<void(const std::string&)>;

  explicit FixtureDiscovery(std::shared_ptr<const Simulation> simulation);
  ~FixtureDiscovery();
  FixtureDiscovery(const FixtureDiscovery&) = delete;
  FixtureDiscovery& operator=(const FixtureDiscovery&) = delete;

  // Starts a search that sends every simulated device, one per discovery interval, again and
  // again, until stop() or until its receiver is gone. Searches started before keep running.
  void start(Emit emit, EmitError emitError);
  // Ends every search; harmless when none runs. Their receivers stay open.
  void stop();
  // Test aid: ends every search, each stream with an error item carrying `message`.
  void fail(const std::string& message);
  // How many searches are still producing.
  std::size_t activeSearches();

  // Pairs with a found device by the simulation's outcomes for it, taken in turn.
  PairingResult pair(const FixtureResult& result);

  static FixtureResult resultOf(const SimulatedDevice& device);
  // The device as pairing gives it, ready to be stored.
  static FixtureDevice deviceOf(const SimulatedDevice& device);

 private:
  void pruneFinished();

  std::shared_ptr<const Simulation> simulation_;
  std::mutex mutex_;
  struct Search {
    std::unique_ptr<PeriodicProducer> producer;
    EmitError emitError;
  };
  // Takes every search out, joined once the caller drops them, outside the lock.
  std::vector<Search> takeSearches();

  std::vector<Search> searches_;
  std::vector<std::pair<std::string, std::size_t>> pairingAttempts_;
};

}  // namespace lumen
