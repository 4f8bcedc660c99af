#include "core/native_install_request_v1_tables.h"

#include <gtest/gtest.h>

#include <string>

namespace hoistwarden::core {
namespace {

// Each provider carries exactly one strategy, and the target classes allowed per strategy add up to
// the ten pairs of the routes; a mistyped name in a row breaks one of the counts.
TEST(NativeInstallRequestV1Tables, EveryProviderServesOneStrategyAndEveryClassSomeStrategy) {
  for (const auto provider : install_provider::kAll) {
    SCOPED_TRACE(std::string(provider));
    int strategies = 0;
    for (const auto strategy : install_strategy::kAll)
      strategies += StrategyProviderTableAllows(strategy, provider);
    EXPECT_EQ(strategies, 1);
  }
  int pairs = 0;
  for (const auto target_class : install_target_class::kAll) {
    SCOPED_TRACE(std::string(target_class));
    int strategies = 0;
    for (const auto strategy : install_strategy::kAll) {
      strategies += StrategyTargetClassTableAllows(strategy, target_class);
    }
    EXPECT_GE(strategies, 1);
    pairs += strategies;
  }
  EXPECT_EQ(pairs, 10);
  EXPECT_FALSE(StrategyProviderTableAllows("rpmTransaction", install_provider::kApt));
  EXPECT_FALSE(StrategyTargetClassTableAllows(install_strategy::kSingleFileReplace, "SingleExecutable"));
  EXPECT_TRUE(IsInstallStrategy(install_strategy::kExternalManagedRefresh));
  EXPECT_FALSE(IsInstallProvider("rpm"));
  EXPECT_FALSE(IsInstallTargetClass(""));
}

}  // namespace
}  // namespace hoistwarden::core
