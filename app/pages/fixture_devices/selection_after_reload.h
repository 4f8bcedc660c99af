#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace glowmere {

// What a Settings tab selects after re-reading its list: the record with the id selected before,
// else the first record; none when the list is empty.
template <typename Record>
std::optional<Record> selectionAfterReload(const std::vector<Record>& records,
                                           const std::optional<QString>& selectedId) {
  if (records.empty()) return std::nullopt;
  for (const Record& record : records) {
    if (selectedId && record.id == *selectedId) return record;
  }
  return records.front();
}

}  // namespace glowmere
