#pragma once

#include <QTest>

#include <functional>

namespace glowmere::testing {

// Waits for `condition` with the event loop running, for up to `timeoutMs`; use it inside a gtest
// check. QTest's QTRY_ macros report their failures to QTest alone: under gtest a failed one only
// returns from the test, which then passes, and one whose condition changes state when evaluated
// (taking what it reads) waits out twice its timeout after success.
inline bool eventually(const std::function<bool()>& condition, int timeoutMs = 10000) {
  return QTest::qWaitFor(condition, timeoutMs);
}

}  // namespace glowmere::testing
