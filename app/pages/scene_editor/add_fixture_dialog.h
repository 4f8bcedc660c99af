#pragma once

#include <qcoro/qcorotask.h>

#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "bridge/api/fixture.h"
#include "bridge/api/fixture_api.h"

class QVBoxLayout;

// The scene editor's own dialog of this name: it adds stored fixtures to the scene, where the
// Settings page's creates fixtures. Its namespace keeps the two apart.
namespace glowmere {

class AppButton;
class AppCheckbox;
class AppDialog;

namespace scene_editor {

// The stored fixtures that the scene lacks, each checked; Add hands over the checked ones.
class AddFixtureDialog : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 400;

  using OnAdd = std::function<void(std::vector<engine::Fixture>)>;

  // A fixture and whether its row is checked.
  struct FixtureItem {
    engine::Fixture fixture;
    bool checked = true;
  };

  AddFixtureDialog(engine::FixtureApi& fixtures, QSet<QString> inScene, OnAdd onAdd,
                   QWidget* parent = nullptr);

  const std::vector<FixtureItem>& items() const { return items_; }
  const std::vector<AppCheckbox*>& rows() const { return rows_; }
  bool addEnabled() const { return addEnabled_; }
  AppButton* addButton() const { return add_; }
  AppButton* cancelButton() const { return cancel_; }

 private:
  QCoro::Task<> readFixtures();
  void updateButtonState();
  void addFixtureDevices();

  engine::FixtureApi& fixtures_;
  QSet<QString> inScene_;
  OnAdd onAdd_;
  std::vector<FixtureItem> items_;
  bool addEnabled_ = false;
  QVBoxLayout* list_;
  std::vector<AppCheckbox*> rows_;
  AppButton* add_;
  AppButton* cancel_;
};

// Opens the dialog, `height` high, and returns at once; the fixtures reach the caller only through
// onAdd.
AppDialog* showAddFixtureDialog(QWidget* context, engine::FixtureApi& fixtures, QSet<QString> inScene,
                                AddFixtureDialog::OnAdd onAdd, int height);

}  // namespace scene_editor
}  // namespace glowmere
