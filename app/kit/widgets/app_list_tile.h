#pragma once

#include <QCursor>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace glowmere {

class ElidedLabel;

// The text block of a row: the title cut with an ellipsis, the subtitle below it uncut; both
// plain text.
class AppListTileText : public QWidget {
  Q_OBJECT

 public:
  struct Params {
    QString title{};
    std::optional<QString> subtitle{};
  };

  explicit AppListTileText(const Params& params, QWidget* parent = nullptr);
  void setParams(const Params& params);

 private:
  ElidedLabel* title_;
  QLabel* subtitle_;
};

// A row of leading widget, text block and trailing widget; the whole row takes taps.
class AppListTile : public QWidget {
  Q_OBJECT

 public:
  struct Params {
    QString title{};
    std::optional<QString> subtitle{};
    std::function<void()> onTap{};
    std::optional<Qt::CursorShape> cursor{};
    bool selected = false;
    QWidget* leading = nullptr;
    QWidget* trailing = nullptr;
  };

  explicit AppListTile(Params params, QWidget* parent = nullptr);
  void setParams(Params params);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void replaceSlot(QPointer<QWidget>& slot, QWidget* widget, int index);

  Params params_;
  AppListTileText* text_;
  QPointer<QWidget> leading_;
  QPointer<QWidget> trailing_;
};

}  // namespace glowmere
