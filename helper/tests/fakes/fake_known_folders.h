#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/known_folder.h"

namespace hoistwarden::testing {

// Names the local application-data folder a test chose (or none).
class FakeKnownFolders final : public platform::KnownFolders {
 public:
  explicit FakeKnownFolders(std::optional<std::string> localAppData)
      : localAppData_(std::move(localAppData)) {}
  std::optional<std::string> localAppData() const override { return localAppData_; }

 private:
  std::optional<std::string> localAppData_;
};

}  // namespace hoistwarden::testing
