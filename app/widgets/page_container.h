#pragma once

#include <QColor>
#include <QFrame>
#include <QMargins>
#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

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

// A page scaffold whose scrolling body comes from a builder handed the scroll area of this build.
class AppScaffold : public QWidget {
  Q_OBJECT

 public:
  using BodyBuilder = std::function<QWidget*(QScrollArea& scrollArea)>;
  explicit AppScaffold(const BodyBuilder& body, QWidget* parent = nullptr);

  QScrollArea* scrollArea() const { return scrollArea_; }

 private:
  QScrollArea* scrollArea_;
};

enum class AppCardVariant { elevated, filled, outlined };

// A card holding its child inside 20 units of spacing.
class AppCard : public QFrame {
  Q_OBJECT

 public:
  AppCard(QWidget* child, AppCardVariant variant, QWidget* parent = nullptr);
};

// A header row (title, then the actions at the right end) above the child.
class Section : public QWidget {
  Q_OBJECT

 public:
  Section(const QString& title, const std::vector<QWidget*>& actions, QWidget* child,
          QWidget* parent = nullptr);
};

}  // namespace glowmere
