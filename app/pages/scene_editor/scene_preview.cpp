/*
 * Shows the scene's fixtures as a column of boxes. A fixture with an effect mix gets a clickable
 * strip, one without gets a button that offers to load a mix. On new parameters, rebuild()
 * compares the fixtures with boxes_ place by place and keeps the boxes that still fit, so their
 * strips are updated instead of remade. Clicks leave through the callbacks in params_, and a
 * listener on the onboarding step keeps the load buttons' glow current.
 */
#include "pages/scene_editor/scene_preview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "editors/preview_fixture.h"
#include "kit/l10n/app_localizations.h"
#include "kit/l10n/texts_follow_locale.h"
#include "kit/widgets/app_icon.h"
#include "kit/widgets/app_icon_button.h"
#include "kit/widgets/app_label.h"
#include "pages/scene_editor/scene_fixtures.h"

namespace glowmere {

namespace {

constexpr char32_t kLibrary = U'\u2637';

// A box that reports a click anywhere inside it.
class ClickableBox : public QWidget {
 public:
  explicit ClickableBox(std::function<void()> onClick) : onClick_(std::move(onClick)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Qt sends the release to the widget that was pressed even if the pointer has left it, so the
    // position test lets a user cancel by dragging out.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onClick_();
  }

 private:
  std::function<void()> onClick_;
};

PreviewFixtureParams stripOf(const engine::Scene& scene, const engine::EffectMix& mix) {
  return {.colorScheme = scene.colorScheme(), .effectMix = mix, .height = 20};
}

}  // namespace

ScenePreview::ScenePreview(engine::FixturePreviewApi& previews, Params params, QWidget* parent)
    : QWidget(parent), previews_(previews), params_(std::move(params)) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->addStretch(1);
  // Boxes with a strip have no load button, and showLoad() returns at once for them.
  onboarding_ = currentOnboardingStep.listen([this](const auto&) {
    for (const auto& [id, box] : boxes_) showLoad(id, box);
  });
  rebuild();
}

void ScenePreview::setParams(Params params) {
  params_ = std::move(params);
  rebuild();
}

QWidget* ScenePreview::box(const QString& fixtureId) const {
  for (const auto& [id, box] : boxes_) {
    if (id == fixtureId) return box.widget;
  }
  return nullptr;
}

PreviewFixture* ScenePreview::strip(const QString& fixtureId) const {
  for (const auto& [id, box] : boxes_) {
    if (id == fixtureId) return box.strip;
  }
  return nullptr;
}

// Matching goes by position. If A is removed from A, B, C, place 0 now wants B but holds A, so B
// and C are both made anew. A box is also remade when its fixture gains or loses its mix.
void ScenePreview::rebuild() {
  std::vector<std::pair<QString, Box>> kept;
  for (std::size_t index = 0; index < params_.fixtures.size(); ++index) {
    const engine::Fixture& fixture = params_.fixtures[index];
    const engine::EffectMix* mix = effectMixOf(params_.scene, fixture.id);
    Box box;
    // A box in the same place for the same fixture, with or without a strip as before, stays.
    if (index < boxes_.size() && boxes_[index].first == fixture.id &&
        (boxes_[index].second.strip != nullptr) == (mix != nullptr)) {
      // The exchange leaves null pointers in the old entry, so the delete loop below removes just
      // the boxes that were not kept.
      box = std::exchange(boxes_[index].second, {});
      if (box.strip) box.strip->setParams(stripOf(params_.scene, *mix));
    } else {
      box = makeBox(fixture);
    }
    kept.emplace_back(fixture.id, box);
  }
  for (auto& [id, box] : boxes_) delete box.widget;
  boxes_ = std::move(kept);
  for (std::size_t index = 0; index < boxes_.size(); ++index) {
    // Inserting a widget the layout already holds moves it. Counting up from 0 keeps the boxes in
    // list order and above the stretch added in the constructor.
    column_->insertWidget(static_cast<int>(index), boxes_[index].second.widget);
  }
}

ScenePreview::Box ScenePreview::makeBox(const engine::Fixture& fixture) {
  const engine::EffectMix* mix = effectMixOf(params_.scene, fixture.id);
  const QString id = fixture.id;
  Box box;
  auto* body = new QVBoxLayout();
  body->setContentsMargins(0, 0, 0, 0);
  body->addWidget(plainLabel(fixture.name));
  if (mix) {
    // The callback is looked up in params_ at the click, so a box kept through setParams() uses
    // the newest one.
    box.widget = new ClickableBox([this, id] { params_.onSelect(id); });
    box.strip = new PreviewFixture(previews_, stripOf(params_.scene, *mix));
    // Without this the strip could take the mouse events itself, and a click on it might not reach
    // the box.
    box.strip->setAttribute(Qt::WA_TransparentForMouseEvents);
    body->addWidget(box.strip, 1);
  } else {
    box.widget = new QWidget();
    // Icon and text are one button: a press anywhere on the offer opens the loader.
    auto* offer = new QWidget();
    offer->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* offerRow = new QHBoxLayout(offer);
    offerRow->setContentsMargins(0, 0, 0, 0);
    offerRow->setSpacing(8);
    offerRow->addWidget(new AppIcon({kLibrary}));
    auto* offerText = new QLabel();
    const auto showOffer = [this, offerText] {
      offerText->setText(AppLocalizations::of(*this).loadEffectMixToFixture());
    };
    showOffer();
    // Tied to the label, not to the preview, because the label goes when its box is deleted.
    textsFollowLocale(offerText, showOffer);
    offerRow->addWidget(offerText);
    box.offer = offer;
    box.load = new AppIconButton({});
    box.load->setObjectName(QStringLiteral("loadFixtureEffectMix"));
    showLoad(id, box);
    auto* centred = new QHBoxLayout();
    centred->addStretch(1);
    centred->addWidget(box.load);
    centred->addStretch(1);
    body->addLayout(centred, 1);
  }
  box.widget->setLayout(body);
  box.widget->setFixedHeight(kBoxHeight);
  return box;
}

// Sets the button's full parameters again with the same offer widget as its icon. It runs when the
// box is made and at each change of the onboarding step, and the button glows only during the
// effectMix step.
void ScenePreview::showLoad(const QString& fixtureId, const Box& box) {
  if (!box.load) return;
  box.load->setParams({.icon = box.offer,
                       .onTap = [this, fixtureId] { params_.onLoad(fixtureId); },
                       .glow = currentOnboardingStep.value() == OnboardingStep::effectMix});
}

}  // namespace glowmere
