#pragma once

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace glowmere {

// The right side of a Settings tab that lists stored things: a progress ring until the list has
// been read, then the selected thing's details, or nothing while nothing is selected.
class TabDetailsArea : public QWidget {
  Q_OBJECT

 public:
  explicit TabDetailsArea(QWidget* parent = nullptr);

  void showProgress();
  // Deletes the details shown.
  void showNothing();
  // Shows these details in place of what is shown.
  void showDetails(QWidget* details, Qt::Alignment alignment = {});

 private:
  void clear();

  QVBoxLayout* layout_;
  QPointer<QWidget> progress_;
  QPointer<QWidget> details_;
};

}  // namespace glowmere
