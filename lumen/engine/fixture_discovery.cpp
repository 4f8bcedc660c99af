/*
 * Runs searches over the simulated devices and answers pairing requests. Each search owns a
 * producer that sends one device per tick; stop and fail take the whole list out under the mutex
 * and end the producers outside it. Pairing needs no running search: it looks the id up in the
 * simulation and counts the attempts for it under the same mutex.
 */
#include "engine/fixture_discovery.h"

#include <algorithm>
#include <utility>

namespace lumen {

std::string fixture_discovery_errors::unknownDevice(const std::string& id) {
  return "no device " + id + " answers on the network";
}

FixtureDiscovery::FixtureDiscovery(std::shared_ptr<const Simulation> simulation)
    : simulation_(std::move(simulation)) {}

FixtureDiscovery::~FixtureDiscovery() {
  stop();
}

FixtureResult FixtureDiscovery::resultOf(const SimulatedDevice& device) {
  const std::string host = device.name + ".local";
  return FixtureResult{
      device.id, device.type,
      FixtureAddress{device.id + "@" + device.ipAddress, device.name, host, device.ipAddress, device.port}};
}

// Brightness starts at full and health at its default, ok. The detail text is written in the form
// networkAddress parses, so the address can be recovered from the stored device alone.
FixtureDevice FixtureDiscovery::deviceOf(const SimulatedDevice& device) {
  return FixtureDevice{device.id,
                       device.name,
                       device.model,
                       device.lightCount,
                       device.fps,
                       1.0F,
                       FixtureHealth{},
                       deviceDetailText(device.type == FixtureType::nanoleaf ? "nanoleaf" : "wled",
                                        device.ipAddress, device.port)};
}

void FixtureDiscovery::start(Emit emit, EmitError emitError) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Searches that ended by themselves stay in the list until someone prunes it, so each start
  // clears them out first.
  pruneFinished();
  // Each search has its own position, starting at the first device. It is shared by pointer
  // because std::function requires a copyable callback, and copies must advance the same counter.
  auto next = std::make_shared<std::size_t>(0);
  searches_.push_back(
      Search{std::make_unique<PeriodicProducer>(simulation_->timings.discovery,
                                                [simulation = simulation_, next, emit = std::move(emit)] {
                                                  // With no devices the search sends nothing but stays
                                                  // active, rather than dividing by zero below.
                                                  if (simulation->devices.empty()) {
                                                    return true;
                                                  }
                                                  // With three devices the ticks send 0, 1, 2, 0, 1
                                                  // and so on.
                                                  const SimulatedDevice& device =
                                                      simulation->devices[*next % simulation->devices.size()];
                                                  ++*next;
                                                  return emit(resultOf(device));
                                                }),
             std::move(emitError)});
}

std::vector<FixtureDiscovery::Search> FixtureDiscovery::takeSearches() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Leaves an empty list behind, so a second stop or fail finds nothing to end.
  return std::exchange(searches_, {});
}

void FixtureDiscovery::stop() {
  // Joined outside the lock: a search's last send may still be under way.
  takeSearches().clear();
}

void FixtureDiscovery::fail(const std::string& message) {
  // The searches now belong to this call alone, so the error callbacks run without the mutex held.
  std::vector<Search> failing = takeSearches();
  for (Search& search : failing) {
    // Stopped first, so the error is the stream's last item.
    search.producer.reset();
    search.emitError(message);
  }
}

std::size_t FixtureDiscovery::activeSearches() {
  std::lock_guard<std::mutex> lock(mutex_);
  pruneFinished();
  return searches_.size();
}

// Takes no lock itself; the caller must hold mutex_.
void FixtureDiscovery::pruneFinished() {
  searches_.erase(std::remove_if(searches_.begin(), searches_.end(),
                                 [](const Search& search) { return search.producer->finished(); }),
                  searches_.end());
}

PairingResult FixtureDiscovery::pair(const FixtureResult& result) {
  const SimulatedDevice* device = simulation_->device(result.id);
  if (device == nullptr) {
    // An unknown id is answered before any counting, so it never gets an entry in
    // pairingAttempts_.
    return PairingResult{std::nullopt, PairingError{PairingError::Kind::pairingFailed,
                                                    fixture_discovery_errors::unknownDevice(result.id)}};
  }
  std::size_t attempt = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = std::find_if(pairingAttempts_.begin(), pairingAttempts_.end(),
                              [&result](const auto& entry) { return entry.first == result.id; });
    if (found == pairingAttempts_.end()) {
      found = pairingAttempts_.insert(pairingAttempts_.end(), {result.id, 0});
    }
    // The count before this call picks the outcome: the first attempt gets 0 and leaves 1 for the
    // next. Attempts are counted per device id and continue across searches.
    attempt = found->second++;
  }
  // The last outcome repeats once the list is used up: with two outcomes, attempts 0, 1, 2 and 3
  // use entries 0, 1, 1 and 1. A device with no list gets a default outcome.
  const PairingOutcome outcome = device->pairing.empty()
                                     ? PairingOutcome{}
                                     : device->pairing[std::min(attempt, device->pairing.size() - 1)];
  switch (outcome.kind) {
    case PairingOutcome::Kind::notInPairingMode:
      return PairingResult{std::nullopt, PairingError{PairingError::Kind::notInPairingMode, {}}};
    case PairingOutcome::Kind::failed:
      return PairingResult{std::nullopt, PairingError{PairingError::Kind::pairingFailed, outcome.reason}};
    case PairingOutcome::Kind::paired:
      break;
  }
  return PairingResult{deviceOf(*device), std::nullopt};
}

}  // namespace lumen
