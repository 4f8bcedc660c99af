#pragma once

#include <QWidget>

class QStackedWidget;

namespace glowmere {

// The About tab: a panel with a page stack of its own, so the acknowledgements open inside the tab
// and the rest of the application stays in place. Its first page is the version panel; pages
// pushed on it appear and go without transition. Keyboard focus traversal stays inside the tab.
class About : public QWidget {
  Q_OBJECT

 public:
  explicit About(QWidget* parent = nullptr);

  QStackedWidget* navigator() const { return navigator_; }
  void push(QWidget* page);
  // Removes the page on top; the first page stays.
  void pop();

 private:
  void navigateToLicense();

  QStackedWidget* navigator_;
};

}  // namespace glowmere
