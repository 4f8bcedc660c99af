#pragma once

#include <QScrollArea>
#include <QWidget>

#include <functional>

namespace glowmere {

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

}  // namespace glowmere
