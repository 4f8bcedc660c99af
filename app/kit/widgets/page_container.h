#pragma once

#include <QColor>
#include <QMargins>
#include <QWidget>

#include <optional>

namespace glowmere {

// How a page's inner box is painted: a fill and an optional 1-unit border on the left.
struct PageDecoration {
  QColor fill;
  std::optional<QColor> leftBorder{};
};

// The background of a page: the scaffold grey outside the margin, the decoration inside it.
class PageContainer : public QWidget {
  Q_OBJECT

 public:
  struct Params {
    std::optional<QColor> color{};
    std::optional<PageDecoration> decoration{};
    std::optional<QMargins> margin{};
    QMargins padding{};
  };
  PageContainer(QWidget* child, Params params, QWidget* parent = nullptr);

  // The decoration used when none is given: the colour (black when none) with a left border.
  static PageDecoration defaultDecoration(std::optional<QColor> color);
  const PageDecoration& decoration() const { return decoration_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PageDecoration decoration_;
  QMargins margin_;
};

}  // namespace glowmere
