#pragma once

#include <QMargins>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace glowmere {

// The general drop-down button: shows the selected entry and a chevron, measures its width from
// its entries, and opens an anchored menu of them. It never changes its own selection; the
// owner passes the selection and is told of picks by index.
class DropdownButton3 : public QWidget {
  Q_OBJECT

 public:
  // One entry: what the closed button and the menu show for it.
  struct Entry {
    QString label;
    std::function<QWidget*()> labelWidget{};   // drawn instead of label when given
    std::function<QWidget*()> trailingIcon{};  // at the right end of the entry in the menu
  };

  struct Params {
    std::vector<Entry> entries;
    std::optional<int> selectedIndex{};
    std::function<void(int)> onSelected;
    std::optional<int> width{};
    std::function<QWidget*()> closedIcon{};  // default: a downward chevron
    std::function<QWidget*()> openIcon{};    // default: an upward chevron
    bool expandLabel = false;
    QString buttonStyle{};                     // style sheet of the closed button
    int buttonPadding = 0;                     // the closed button's own padding, around the content's
    std::optional<QMargins> expandedInsets{};  // fill the parent's width less these insets
  };

  static constexpr int kMinimumWidth = 112;
  static constexpr int kContentPadding = 4;
  static constexpr int kMeasuringAllowance = 16;
  static constexpr int kMenuExtraWidth = 10;

  explicit DropdownButton3(Params params, QWidget* parent = nullptr);

  // As a rebuild by the parent: new entries and selection; the width measured from the first
  // entries stays. A button made before its entries were known (an empty list) measures the first
  // entries it is given.
  void setParams(Params params);

  QPushButton* button() const { return button_; }
  QMenu* menu() const { return menu_; }
  bool isOpen() const { return menu_ && menu_->isVisible(); }
  // The width the closed button asks for before its parent limits it.
  int measuredWidth() const { return measuredWidth_; }

  QSize sizeHint() const override;

 private:
  void measure();
  void buildButton();
  void toggle();
  void open();
  QWidget* entryRow(const Entry& entry);

  Params params_;
  int measuredWidth_ = kMinimumWidth;
  QPushButton* button_;
  QPointer<QMenu> menu_;
};

}  // namespace glowmere
