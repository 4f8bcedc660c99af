/*
 * Shows a colour scheme as a row of swatches over a collapsible list of editors, and turns an edit
 * in either into a whole new scheme for onChanged_. Edits meet in updateColorRole, which leaves
 * scheme_ alone; the pane takes a change in when the owner calls setColorScheme, which stores it
 * and recolours swatches, live panels and editor rows. A scheme loaded from the library also
 * leaves through onChanged_, while saving writes the current colours to the library without
 * calling it. Work that can end after the pane is gone reaches it through a QPointer.
 */
#include "pages/scene_editor/color_scheme_pane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <exception>
#include <utility>
#include <vector>

#include "bridge/listener_failure.h"
#include "editors/color_box.h"
#include "editors/color_conversion.h"
#include "editors/color_panel.h"
#include "editors/color_role_rows.h"
#include "kit/l10n/app_localizations.h"
#include "kit/l10n/texts_follow_locale.h"
#include "kit/widgets/app_alert.h"
#include "kit/widgets/app_icon.h"
#include "kit/widgets/app_icon_button.h"
#include "kit/widgets/app_pulldown_button.h"
#include "kit/widgets/floating_container.h"
#include "kit/widgets/text_input_dialog.h"
#include "kit/widgets/tool_panel_builder.h"
#include "kit/widgets/tool_panel_controller.h"
#include "logging/logger.h"
#include "pages/common/unawaited_task.h"
#include "pages/scene_editor/load_color_scheme_dialog.h"
#include "pages/scene_editor/window_height_share.h"

namespace glowmere {

namespace {

// kUnfoldMore shows while the editor rows are hidden and kUnfoldLess while they are open.
constexpr char32_t kUnfoldMore = U'\u21F3';
constexpr char32_t kUnfoldLess = U'\u2195';

// Every role but custom, in role order, with its colour (black when the scheme lacks it).
std::vector<std::pair<engine::ColorRole, engine::RgbColor>> shownRoles(
    const engine::EffectColorScheme& scheme) {
  // buildSwatchRow and setColorScheme both walk this list, so a role left out here gets neither a
  // swatch nor a recolouring.
  std::vector<std::pair<engine::ColorRole, engine::RgbColor>> roles;
  for (const auto& pair : EffectColorSchemeHelper::colors(scheme)) {
    if (pair.first != engine::ColorRole::custom) roles.push_back(pair);
  }
  return roles;
}

// Drops the alert's result to give a task without one. The alert's task is taken by value, so it
// lives in this coroutine's frame until it has finished.
QCoro::Task<> closed(QCoro::Task<std::optional<AppAlertResult>> alert) {
  co_await std::move(alert);
}

}  // namespace

ColorSchemePane::ColorSchemePane(engine::EffectColorApi& colors, engine::EffectColorScheme scheme,
                                 OnChanged onChanged, QPointer<QWidget> bounds,
                                 ToolPanelController& controller, QWidget* parent)
    : QWidget(parent),
      colors_(colors),
      scheme_(std::move(scheme)),
      onChanged_(std::move(onChanged)),
      bounds_(std::move(bounds)),
      controller_(controller) {
  auto* body = new QWidget();
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The row is built from scheme_, which is already set. Its expand button uses expanded_, created
  // just below; that order works because only a tap reads it.
  column->addLayout(buildSwatchRow());

  expanded_ = new ColorRoleRows(
      scheme_,
      [this](engine::ColorRole role, const engine::RgbColor& picked) { updateColorRole(role, picked); },
      controller_, bounds_);
  expanded_->layout()->setContentsMargins(0, 8, 0, 0);
  // Hidden to agree with collapsed_, which starts true; toggleCollapsed changes both together.
  expanded_->hide();
  column->addWidget(expanded_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // As wide as the edit pane: the expanded rows of editors need more than the collapsed row.
  // Swatches and editors keep off the panel's rounded edges, as in the other panels.
  auto* container = new FloatingContainer(body, {.padding = FloatingContainer::kCompactPadding});
  container->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  layout->addWidget(container);
}

// The collapsed row: a swatch per role opening its colour pane, the expand button and the actions.
QHBoxLayout* ColorSchemePane::buildSwatchRow() {
  // What shows a role's name, to be named again in another language.
  std::vector<std::pair<ToolPanelBuilder*, engine::ColorRole>> paneTitles;
  auto* row = new QHBoxLayout();
  row->setSpacing(0);
  for (const auto& [role, color] : shownRoles(scheme_)) {
    ToolPanelBuilder* builder = buildSwatch(role, color);
    paneTitles.emplace_back(builder, role);
    row->addWidget(builder);
  }
  row->addStretch(1);
  expand_ = new AppIconButton({.icon = new AppIcon({kUnfoldMore}), .onTap = [this] { toggleCollapsed(); }});
  row->addWidget(expand_);
  auto* actions = new AppPulldownButton({});
  row->addWidget(actions);
  // paneTitles is captured by value because the lambda is kept for later locale changes, when this
  // method's local vector is gone.
  const auto showTexts = [this, paneTitles, actions] {
    const AppLocalizations& texts = AppLocalizations::of(*this);
    for (const auto& [builder, role] : paneTitles)
      builder->setTitle(ColorRoleLocalization::displayName(role, texts));
    actions->setItems({{texts.loadFromLibrary(), [this] { loadFromLibrary(); }},
                       {texts.saveToLibraryAs(), [this] { saveToLibrary(); }}});
  };
  showTexts();
  textsFollowLocale(this, showTexts);
  return row;
}

// A role's swatch, opening the colour pane of the role's colour as the scheme then stands.
ToolPanelBuilder* ColorSchemePane::buildSwatch(engine::ColorRole role, const engine::RgbColor& color) {
  return new ToolPanelBuilder(
      {QString(),
       [this, role] {
         // The role's number serves as the position in colors(), so that list must hold the roles
         // in order with none missing: a role of value 3 reads the fourth pair. The list from
         // shownRoles would not do here, as it leaves custom out. A position past the end makes
         // at() throw.
         auto* panel = new ColorPanel(
             RgbColorConversion::toColor(
                 EffectColorSchemeHelper::colors(scheme_).at(static_cast<std::size_t>(role)).second),
             [this, role](const QColor& picked) {
               updateColorRole(role, RgbColorConversion::fromColor(picked));
             });
         // Kept as a QPointer, which turns null when the panel is deleted; opening the role's pane
         // again replaces the entry.
         panels_[role] = panel;
         return panel;
       },
       [this, role, color] {
         auto* box = new ColorBox(15, ColorBoxShape::circle, RgbColorConversion::toColor(color));
         swatches_[role] = box;
         // The button is made without a tap handler first, because the handler needs the button's
         // own pointer to tell controller_ which one to show. setParams then adds it and passes
         // the same box again.
         auto* trigger = new AppIconButton({.icon = box, .padding = QMargins(2, 2, 2, 2)});
         triggers_[role] = trigger;
         trigger->setParams({.icon = box,
                             .onTap = [this, trigger] { controller_.show(trigger); },
                             .padding = QMargins(2, 2, 2, 2)});
         return trigger;
       },
       bounds_, 200, 250});
}

RgbColorEditor* ColorSchemePane::rgbEditor(engine::ColorRole role) const {
  return expanded_->rgbEditor(role);
}

void ColorSchemePane::setColorScheme(const engine::EffectColorScheme& scheme) {
  // Stored before anything is recoloured, since a panel opened or a role edited from now on starts
  // from scheme_.
  scheme_ = scheme;
  for (const auto& [role, color] : shownRoles(scheme_)) {
    const QColor shown = RgbColorConversion::toColor(color);
    // The map gets an entry only when the swatch's trigger has been built, hence find and not at.
    if (auto found = swatches_.find(role); found != swatches_.end()) found->second->setColor(shown);
    // Skips a role whose panel was never opened or has been deleted; a panel opened later reads
    // scheme_ itself.
    if (auto found = panels_.find(role); found != panels_.end() && found->second)
      found->second->setColor(shown);
  }
  expanded_->setColors(scheme_);
}

void ColorSchemePane::toggleCollapsed() {
  collapsed_ = !collapsed_;
  expand_->setParams({.icon = new AppIcon({collapsed_ ? kUnfoldMore : kUnfoldLess}),
                      .onTap = [this] { toggleCollapsed(); }});
  expanded_->setVisible(!collapsed_);
}

// Changes one role in a copy and sends the whole scheme out. The owner has to answer with
// setColorScheme before the next edit: if role A is changed and not handed back, a change to role
// B starts from the old scheme and goes out without A's new colour.
void ColorSchemePane::updateColorRole(engine::ColorRole role, const engine::RgbColor& color) {
  engine::EffectColorScheme::Roles roles = scheme_.roles();
  roles[role] = color;
  onChanged_(scheme_.copyWith({.roles = roles}));
}

void ColorSchemePane::loadFromLibrary() {
  // The choice may arrive after the pane has gone, and then it is dropped. A chosen scheme is
  // passed on as it is, not merged with scheme_.
  const QPointer<ColorSchemePane> self(this);
  showLoadColorSchemeDialog(
      this, colors_,
      [self](const engine::EffectColorScheme& chosen) {
        if (self) self->onChanged_(chosen);
      },
      windowHeightShare(this, 0.8));
}

void ColorSchemePane::saveToLibrary() {
  const QPointer<ColorSchemePane> self(this);
  showTextInputDialog(this,
                      [self](const QString& name) {
                        if (self) {
                          runUnawaited(self->saveToLibraryAs(name), QString::fromUtf8(kLoggerName),
                                       QStringLiteral("Saving the colour scheme to the library"));
                        }
                      },
                      &AppLocalizations::saveButtonLabel, &AppLocalizations::saveToLibraryAs,
                      {.placeholder = &AppLocalizations::colorSchemeNamePlaceholder});
}

// The name is taken by value because the coroutine can run on after the caller's string has gone.
QCoro::Task<> ColorSchemePane::saveToLibraryAs(QString name) {
  const QPointer<ColorSchemePane> self(this);
  // Only the fresh id of a new scheme is used: the library gets its own record.
  const engine::EffectColorScheme fresh = colors_.qxrootApiEffectColorEffectColorSchemeCreate();
  // The roles are copied before the write is awaited, so edits made meanwhile do not get into the
  // saved record.
  const engine::EffectColorScheme saved = fresh.copyWith({.name = std::move(name), .roles = scheme_.roles()});
  // The exception is carried out of the handler and dealt with below. Logging needs nothing from
  // the pane, so a failed write is recorded even if the pane has gone.
  std::exception_ptr failure;
  try {
    co_await colors_.qxrootApiEffectColorEffectColorSchemeWrite(saved);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  logging::Logger(QString::fromUtf8(kLoggerName))
      .log(logging::log_levels::kWarning, QStringLiteral("Saving the colour scheme to the library failed"),
           engine::logErrorOf(failure));
  // Only the alert needs a living pane, as it opens on it.
  if (self) {
    QLabel* message = alertMessage(&AppLocalizations::saveFailed);
    runUnawaited(closed(showAppAlertDialog(self, message, &AppLocalizations::saveFailed)),
                 QString::fromUtf8(kLoggerName), QStringLiteral("Showing the failed save"));
  }
}

}  // namespace glowmere
