#pragma once

#include <QSplitter>

namespace glowmere {

// A horizontal split view whose divider shows a groove to grab; the divider moves only as far as
// the areas' minimum widths allow.
class GroovedSplitter : public QSplitter {
  Q_OBJECT

 public:
  explicit GroovedSplitter(QWidget* parent = nullptr);

 protected:
  QSplitterHandle* createHandle() override;
};

}  // namespace glowmere
