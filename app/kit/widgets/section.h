#pragma once

#include <QString>
#include <QWidget>

#include <vector>

class QLabel;

namespace glowmere {

// A header row (title, then the actions at the right end) above the child.
class Section : public QWidget {
  Q_OBJECT

 public:
  Section(const QString& title, const std::vector<QWidget*>& actions, QWidget* child,
          QWidget* parent = nullptr);

  void setTitle(const QString& title);

 private:
  QLabel* title_;
};

}  // namespace glowmere
