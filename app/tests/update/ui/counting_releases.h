/*
 * Replaces the engine's release operations in tests and records how often each is called. An
 * override counts first, then fails if it is the chosen operation, and only then forwards to the
 * engine or answers from the fields, so refused calls are counted too. Since the overrides are
 * coroutines, the exception is held in the task and comes out where the caller awaits it.
 */
#pragma once

#include <QString>
#include <optional>
#include <stdexcept>

#include "bridge/api/app_releases_api.h"

namespace glowmere::update::testing_support {

// The engine's release operations, counted: answered from the fields, or passed on to another
// implementation (the engine stand-in) when one is given. `failing` makes that operation fail.
class CountingReleases : public engine::AppReleasesApi {
 public:
  CountingReleases() = default;
  explicit CountingReleases(engine::AppReleasesApi& engine) : engine_(&engine) {}

  enum class Operation { none, isNewRelease, latestVersion, notes, acknowledge };

  QCoro::Task<bool> qxrootApiAppReleasesIsNewRelease() override {
    ++isNewReleaseCalls;
    failIf(Operation::isNewRelease);
    if (engine_) co_return co_await engine_->qxrootApiAppReleasesIsNewRelease();
    co_return newRelease;
  }
  QCoro::Task<QString> qxrootApiAppReleasesGetLatestReleaseVersion() override {
    ++versionCalls;
    failIf(Operation::latestVersion);
    if (engine_) co_return co_await engine_->qxrootApiAppReleasesGetLatestReleaseVersion();
    co_return version;
  }
  QCoro::Task<QString> qxrootApiAppReleasesGetNewReleaseNotes() override {
    ++notesCalls;
    failIf(Operation::notes);
    if (engine_) co_return co_await engine_->qxrootApiAppReleasesGetNewReleaseNotes();
    co_return notes;
  }
  QCoro::Task<void> qxrootApiAppReleasesAcknowledgeRelease() override {
    ++acknowledgeCalls;
    failIf(Operation::acknowledge);
    if (engine_) co_await engine_->qxrootApiAppReleasesAcknowledgeRelease();
  }

  // Read at the time of the call, so a test can change an answer between two calls. With an engine
  // given, these answers are not used.
  bool newRelease = true;
  QString version = QStringLiteral("1.5.0");
  QString notes;
  Operation failing = Operation::none;
  int isNewReleaseCalls = 0;
  int versionCalls = 0;
  int notesCalls = 0;
  int acknowledgeCalls = 0;

 private:
  void failIf(Operation operation) const {
    if (failing == operation) throw std::runtime_error("The engine refused the call.");
  }

  // Not owned: the engine must outlive this object. Null means that the fields answer.
  engine::AppReleasesApi* engine_ = nullptr;
};

}  // namespace glowmere::update::testing_support
