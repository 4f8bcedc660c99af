#pragma once

#include <QString>
#include <QWidget>

#include <functional>

// One row of the effect-mix pane: the expand arrow on the leading side, the layer's name (where a
// drag of the row starts), then, in an area 50 wide at the end, a rename button and, when the row
// may be removed, a remove button. Expanded, it shows its layer editor, built on first expansion.
namespace glowmere {

class AppIcon;
class AppIconButton;
class ElidedLabel;
class LayerEditor;

class LayerTile : public QWidget {
 public:
  static constexpr int kTrailingWidth = 50;

  struct Params {
    QString name;
    std::function<void()> onRename;
    // None: the row has no remove button.
    std::function<void()> onRemove{};
    std::function<LayerEditor*()> buildEditor;
  };

  explicit LayerTile(Params params, QWidget* parent = nullptr);

  void setName(const QString& name);
  void setExpanded(bool expanded);
  bool expanded() const { return expanded_; }

  QWidget* expandButton() const;
  QWidget* nameLabel() const;
  QWidget* renameButton() const;
  // None when the row may not be removed.
  QWidget* removeButton() const;
  // None until the row was first expanded.
  LayerEditor* editor() const { return editor_; }

 private:
  Params params_;
  bool expanded_ = false;
  AppIconButton* expand_;
  AppIcon* arrow_;
  ElidedLabel* name_;
  AppIconButton* rename_;
  AppIconButton* remove_ = nullptr;
  LayerEditor* editor_ = nullptr;
};

}  // namespace glowmere
