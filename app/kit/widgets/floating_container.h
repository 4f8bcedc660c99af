#pragma once

#include <QMargins>
#include <QWidget>

#include <optional>

namespace glowmere {

// A box filled with the panel grey, corners rounded to 8; as wide as given or as its content.
class FloatingContainer : public QWidget {
  Q_OBJECT

 public:
  // The inner spacing of a compact panel: 10 at the sides, 4 above and below.
  static constexpr QMargins kCompactPadding{10, 4, 10, 4};

  struct Params {
    std::optional<int> width{};
    QMargins padding{};
    QMargins margin{8, 8, 8, 8};
  };
  FloatingContainer(QWidget* child, Params params, QWidget* parent = nullptr);

  // The filled box, inside the margin.
  QRect fillRect() const { return rect().marginsRemoved(margin_); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QMargins margin_;
};

}  // namespace glowmere
