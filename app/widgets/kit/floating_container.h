#pragma once

#include <QMargins>
#include <QWidget>

#include <optional>

namespace glowmere {

// A box filled with the panel grey, corners rounded to 8; as wide as given or as its content.
class FloatingContainer : public QWidget {
  Q_OBJECT

 public:
  struct Params {
    std::optional<int> width{};
    QMargins padding{};
    QMargins margin{8, 8, 8, 8};
  };
  FloatingContainer(QWidget* child, Params params, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QMargins margin_;
};

}  // namespace glowmere
