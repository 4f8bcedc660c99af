#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "update/controller/update_state.h"

class QLabel;

namespace glowmere {

class AppButton;
class AppLinkButton;
class AppLocalizations;

namespace update {
class AppUpdatesState;
class VernaLiftController;
}  // namespace update

// The product name, the running version, the updater's state, the community link, the rights
// notice, and the buttons to the acknowledgements and to a manual update check.
class VersionInformation : public QWidget {
  Q_OBJECT

 public:
  // Where the community chat invites its members.
  static const QString kCommunityUrl;

  explicit VersionInformation(std::function<void()> navigateToLicense, QWidget* parent = nullptr);

  // "Version " and the running package's version, nothing after it while that is unknown.
  static QString versionString();
  // What the status line shows for a controller state.
  static QString statusText(const update::UpdateState& state, const AppLocalizations& texts);

  QLabel* statusLabel() const { return status_; }
  AppButton* acknowledgmentsButton() const { return acknowledgments_; }
  AppButton* checkButton() const { return check_; }
  AppLinkButton* communityLink() const { return link_; }

 protected:
  bool event(QEvent* event) override;

 private:
  // Follows the update holder above the panel and its controller, once the panel has one.
  void attachToUpdates();
  void updateStatus();
  void retranslate();

  std::function<void()> navigateToLicense_;
  QPointer<update::AppUpdatesState> updates_;
  QPointer<update::VernaLiftController> controller_;
  QLabel* version_;
  QLabel* status_;
  AppLinkButton* link_;
  AppButton* acknowledgments_;
  AppButton* check_;
};

}  // namespace glowmere
