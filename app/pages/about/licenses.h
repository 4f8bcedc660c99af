#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "kit/data/license_registry.h"
#include "pages/about/license_data.h"

class QHBoxLayout;
class QStackedWidget;
class QVBoxLayout;

namespace glowmere {

class AppButton;

// The open-source acknowledgements: every package the licence registry knows, and the licences of
// the chosen one. The licences are gathered each time the page is made; a source that fails is
// logged and left out.
class Licenses : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kListWidth = 300;
  static constexpr int kParagraphSpacing = 8;
  static constexpr int kIndentStep = 16;

  explicit Licenses(std::function<void()> onBack,
                    const LicenseRegistry& registry = LicenseRegistry::instance(), QWidget* parent = nullptr);

  // The grouped licences once gathered.
  const std::optional<LicenseData>& data() const { return data_; }
  std::optional<int> selectedPackage() const { return selected_; }
  void selectPackage(int index);
  AppButton* backButton() const { return back_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void gather(const LicenseRegistry& registry);
  void showPackages();
  void showDetails();

  std::function<void()> onBack_;
  std::optional<LicenseData> data_;
  std::optional<int> selected_;
  QStackedWidget* content_;
  QVBoxLayout* packageRows_ = nullptr;
  QVBoxLayout* details_ = nullptr;
  AppButton* back_;
};

}  // namespace glowmere
