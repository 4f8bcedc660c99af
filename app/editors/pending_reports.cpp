#include "editors/pending_reports.h"

#include <algorithm>

#include "kit/widgets/nearest_ancestor.h"

namespace glowmere {

PendingReports::PendingReports(QWidget* holder) : QObject(holder) {}

PendingReports* PendingReports::nearest(const QWidget* widget) {
  // Through a floating pane's owner: a tool pane's reports belong to the editor that opened it.
  for (const QWidget* w = widget; w; w = scopeParent(w)) {
    if (auto* found = w->findChild<PendingReports*>(QString(), Qt::FindDirectChildrenOnly)) return found;
  }
  return nullptr;
}

void PendingReports::flushAll() {
  // Each flush removes its report; a report whose delivery destroys another removes that one too.
  while (!waiting_.empty()) waiting_.front()->flush();
}

void PendingReports::cancelAll() {
  while (!waiting_.empty()) waiting_.front()->cancel();
}

void PendingReports::add(PendingReport* report) {
  if (std::find(waiting_.begin(), waiting_.end(), report) != waiting_.end()) return;
  waiting_.push_back(report);
  if (waiting_.size() == 1) emit anyChanged(true);
}

void PendingReports::remove(PendingReport* report) {
  const auto found = std::find(waiting_.begin(), waiting_.end(), report);
  if (found == waiting_.end()) return;
  waiting_.erase(found);
  if (waiting_.empty()) emit anyChanged(false);
}

}  // namespace glowmere
