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

// One entry of a DropdownButton3: what the closed button and the menu show for it.
struct DropdownEntry {
  QString label;
  std::function<QWidget*()> labelWidget{};   // drawn instead of label when given
  std::function<QWidget*()> trailingIcon{};  // at the right end of the entry in the menu
};

// The general drop-down button: shows the selected entry and a chevron, measures its width from
// its entries, and opens an anchored menu of them. It never changes its own selection; the
// owner passes the selection and is told of picks by index.
class DropdownButton3 : public QWidget {
  Q_OBJECT

 public:
  struct Params {
    std::vector<DropdownEntry> entries;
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
  // entries stays.
  void setParams(Params params);

  QPushButton* button() const { return button_; }
  QMenu* menu() const { return menu_; }
  bool isOpen() const { return menu_ && menu_->isVisible(); }
  // The width the closed button asks for before its parent limits it.
  int measuredWidth() const { return measuredWidth_; }

  QSize sizeHint() const override;

 private:
  void buildButton();
  void toggle();
  void open();
  QWidget* entryRow(const DropdownEntry& entry);

  Params params_;
  int measuredWidth_ = kMinimumWidth;
  QPushButton* button_;
  QPointer<QMenu> menu_;
};

// One entry of an AppDropDown.
template <typename T>
struct AppDropDownItem {
  QString label;
  std::function<QWidget*()> labelWidget{};
  T value{};
  std::function<QWidget*()> trailingIcon{};
};

// The closed button of the kit's drop-downs: dark in every state, no overlays, corner radius 3,
// with a padding of kAppDropDownPadding.
QString appDropDownButtonStyle();
inline constexpr int kAppDropDownPadding = 10;

// The kit's selection drop-down over values of T: shows the first entry whose value equals
// `selected` (an empty label when none does) and reports the picked value.
template <typename T>
class AppDropDown : public DropdownButton3 {
 public:
  struct Params {
    std::vector<AppDropDownItem<T>> items;
    std::function<void(const T&)> onSelected;
    std::optional<T> selected{};
    bool expanded = false;
    bool expandLabel = false;
    std::optional<int> width{};
    std::function<QWidget*()> openIcon{};
    std::function<QWidget*()> closedIcon{};
  };

  explicit AppDropDown(Params params, QWidget* parent = nullptr)
      : DropdownButton3(convert(params, this), parent), params_(std::move(params)) {}

  void setParams(Params params) {
    params_ = std::move(params);
    DropdownButton3::setParams(convert(params_, this));
  }

 private:
  // The values stay here; the general button deals in positions in the list.
  static DropdownButton3::Params convert(const Params& params, AppDropDown* self) {
    DropdownButton3::Params out;
    for (int i = 0; i < static_cast<int>(params.items.size()); ++i) {
      const AppDropDownItem<T>& item = params.items[i];
      out.entries.push_back({item.label, item.labelWidget, item.trailingIcon});
      if (!out.selectedIndex && params.selected && item.value == *params.selected) out.selectedIndex = i;
    }
    out.onSelected = [self](int index) { self->params_.onSelected(self->params_.items[index].value); };
    out.width = params.width;
    out.closedIcon = params.closedIcon;
    out.openIcon = params.openIcon;
    out.expandLabel = params.expandLabel;
    out.buttonStyle = appDropDownButtonStyle();
    out.buttonPadding = kAppDropDownPadding;
    if (params.expanded) out.expandedInsets = QMargins();
    return out;
  }

  Params params_;
};

// One command of an AppPulldownButton's menu.
struct AppPulldownButtonItem {
  QString label;
  std::function<void()> onPressed;
};

// The "more" button of a row: a horizontal ellipsis that opens a menu of commands.
class AppPulldownButton : public QWidget {
  Q_OBJECT

 public:
  explicit AppPulldownButton(std::vector<AppPulldownButtonItem> items, QWidget* parent = nullptr);

  QMenu* menu() const { return menu_; }
  QWidget* iconButton() const { return iconButton_; }

 private:
  void open();

  std::vector<AppPulldownButtonItem> items_;
  QWidget* iconButton_;
  QPointer<QMenu> menu_;
};

}  // namespace glowmere
