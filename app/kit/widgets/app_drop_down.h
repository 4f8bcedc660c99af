#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "kit/widgets/dropdown_button3.h"

namespace glowmere {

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
    // The compact form: no padding of its own around the label and the chevron.
    bool compact = false;
  };

  explicit AppDropDown(Params params, QWidget* parent = nullptr)
      : DropdownButton3(convert(params, this), parent), params_(std::move(params)) {}

  void setParams(Params params) {
    params_ = std::move(params);
    DropdownButton3::setParams(convert(params_, this));
  }

 private:
  // The values stay here; DropdownButton3 deals in positions in the list.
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
    out.buttonPadding = params.compact ? 0 : kAppDropDownPadding;
    if (params.expanded) out.expandedInsets = QMargins();
    return out;
  }

  Params params_;
};

}  // namespace glowmere
