/*
 * Declares a list row whose inputs differ in lifetime: Params can be replaced at any time, while
 * Menu and Callbacks are taken once by the constructor.
 */
#pragma once

#include <QWidget>

#include <functional>

#include "bridge/api/scene.h"

namespace glowmere {

class AppIconButton;
class AppPulldownButton;
class ElidedLabel;

// One row of the scene list: the play button, the scene's name and the menu of commands.
class SceneRow : public QWidget {
  Q_OBJECT

 public:
  // Written as 0xAARRGGBB: the active green is opaque, the inactive white has alpha 0x44, 68 of
  // 255, or about 27 percent.
  static constexpr QRgb kActiveColor = 0xFF64FF64;
  static constexpr QRgb kInactiveColor = 0x44FFFFFF;

  struct Params {
    engine::SceneItem scene;
    bool selected = false;
    bool active = false;
    bool glow = false;
  };

  struct Menu {
    QString rename;
    QString duplicate;
    QString delete_;
    QString addMidiBinding;
  };

  // These carry no scene id, so the owner binds it. The row calls them without checking, so all
  // must be set.
  struct Callbacks {
    std::function<void()> onActivate;
    std::function<void()> onRename;
    std::function<void()> onDuplicate;
    std::function<void()> onDelete;
    std::function<void()> onAddMidiBinding;
  };

  SceneRow(Params params, const Menu& menu, Callbacks callbacks, QWidget* parent = nullptr);
  void setParams(Params params);

  const Params& params() const { return params_; }
  AppIconButton* playButton() const { return play_; }
  AppPulldownButton* menuButton() const { return menu_; }
  QColor playColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Params params_;
  Callbacks callbacks_;
  AppIconButton* play_;
  ElidedLabel* name_;
  AppPulldownButton* menu_;
};

}  // namespace glowmere
