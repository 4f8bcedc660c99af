#pragma once

#include <QObject>

namespace glowmere {

// The index of the current tab among a fixed number of tabs; moving changes it at once.
class TabController : public QObject {
  Q_OBJECT

 public:
  explicit TabController(int length, int initialIndex = 0, QObject* parent = nullptr);

  int index() const { return index_; }
  int length() const { return length_; }
  // Moves to `index` (0 to length - 1); notifies only when the index changes.
  void animateTo(int index);

 signals:
  void indexChanged(int index);

 private:
  int length_;
  int index_;
};

}  // namespace glowmere
