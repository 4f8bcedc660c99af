#include "pages/effect_mix_panes/effect_mix_pane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>
#include <utility>

#include "bridge/listener_failure.h"
#include "kit/l10n/app_localizations.h"
#include "kit/l10n/texts_follow_locale.h"
#include "kit/theme/app_material.h"
#include "kit/widgets/app_alert.h"
#include "kit/widgets/app_icon.h"
#include "kit/widgets/app_icon_button.h"
#include "kit/widgets/app_pulldown_button.h"
#include "kit/widgets/floating_container.h"
#include "kit/widgets/text_input_dialog.h"
#include "logging/logger.h"
#include "pages/common/reorderable_rows.h"
#include "pages/effect_mix_panes/layer_editor.h"
#include "pages/effect_mix_panes/layer_tile.h"
#include "pages/effect_mix_panes/load_effect_mix_dialog.h"

namespace glowmere {

namespace {

constexpr double kLoadDialogHeightFactor = 0.8;

QString rowsKeyOf(const engine::EffectMix& mix) {
  return mix.id() + QLatin1Char('-') + QString::number(mix.layers().size());
}

}  // namespace

EffectMixPane::EffectMixPane(EffectMixEngine engine, Params params, QWidget* parent)
    : QWidget(parent), engine_(engine), params_(std::move(params)), given_(params_.mix), mix_(params_.mix) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  // Its header and rows keep off the panel's rounded edges, as in the other panels.
  auto* container = new FloatingContainer(content, {.padding = FloatingContainer::kCompactPadding});
  // The pane fills the space its owner gives it, and the layer list the height under the header.
  container->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  outer->addWidget(container);

  if (params_.showHeader) {
    auto* header = new QHBoxLayout;
    auto* title = new QLabel;
    title->setFont(AppMaterial::themeData().text(TextRole::headlineSmall));
    header->addWidget(title);
    header->addStretch(1);
    addLayer_ = new AppIconButton({.icon = new AppIcon({.icon = AppIcons::add}),
                                   .onTap = [this] { runEffectMixTask(addLayer(), "Adding a layer"); }});
    header->addWidget(addLayer_);
    actions_ = new AppPulldownButton({});
    header->addWidget(actions_);
    column->addLayout(header);
    const auto showHeaderTexts = [this, title] {
      const AppLocalizations& texts = AppLocalizations::of(*this);
      title->setText(texts.effectMixTitle());
      actions_->setItems({{texts.loadFromLibrary(), [this] { loadFromLibrary(); }},
                          {texts.saveToLibraryAs(), [this] { saveToLibrary(); }}});
    };
    showHeaderTexts();
    textsFollowLocale(this, showHeaderTexts);
  }

  list_ = new ReorderableRows(
      {.onReorder = [this](int from, int to) { reorderLayers(from, to); }, .onClick = {}});
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(list_);
  scroll->viewport()->setAutoFillBackground(false);
  column->addWidget(scroll, 1);
  buildLayers();
}

void EffectMixPane::setEffectMix(const engine::EffectMix& mix) {
  if (mix == given_) return;
  given_ = mix;
  // The owner answering with the mix just reported: it is shown already.
  if (mix == mix_) return;
  mix_ = mix;
  buildLayers();
}

void EffectMixPane::setScheme(const engine::EffectColorScheme& scheme) {
  if (scheme == params_.scheme) return;
  params_.scheme = scheme;
  for (LayerTile* row : rows_) {
    if (LayerEditor* editor = row->editor()) editor->setScheme(params_.scheme);
  }
}

QCoro::Task<> EffectMixPane::addLayer() {
  QPointer<EffectMixPane> self(this);
  engine::Layer created = co_await engine_.mixes.qxrootApiEffectMixLayerCreate();
  if (!self) co_return;
  // Named after the layers there are when the reply arrives; the name is English in every language.
  std::vector<engine::Layer> layers = mix_.layers();
  created = created.copyWith({.name = QStringLiteral("Layer ") + QString::number(layers.size() + 1)});
  layers.push_back(std::move(created));
  changeLayers(std::move(layers));
}

void EffectMixPane::removeLayer(std::size_t position) {
  if (mix_.layers().size() <= 1 || position >= mix_.layers().size()) return;
  std::vector<engine::Layer> layers = mix_.layers();
  layers.erase(layers.begin() + static_cast<std::ptrdiff_t>(position));
  changeLayers(std::move(layers));
}

void EffectMixPane::renameLayer(std::size_t position) {
  QPointer<EffectMixPane> self(this);
  showTextInputDialog(
      this,
      [self, position](const QString& name) {
        if (!self || position >= self->mix_.layers().size()) return;
        std::vector<engine::Layer> layers = self->mix_.layers();
        layers[position] = layers[position].copyWith({.name = name});
        self->changeLayers(std::move(layers));
      },
      &AppLocalizations::rename,
      [](const AppLocalizations& texts) { return texts.rename() + QLatin1Char(' ') + texts.layer(1); });
}

// The moved layer ends at `to`: it is taken out at `from` and put in at `to` of the shorter list.
void EffectMixPane::reorderLayers(int from, int to) {
  std::vector<engine::Layer> layers = mix_.layers();
  const auto size = static_cast<int>(layers.size());
  if (from < 0 || from >= size || to < 0 || to >= size) return;
  engine::Layer moved = layers[static_cast<std::size_t>(from)];
  layers.erase(layers.begin() + from);
  layers.insert(layers.begin() + to, std::move(moved));
  changeLayers(std::move(layers));
}

void EffectMixPane::updateLayer(std::size_t position, const engine::Layer& layer) {
  if (position >= mix_.layers().size()) return;
  std::vector<engine::Layer> layers = mix_.layers();
  layers[position] = layer;
  changeLayers(std::move(layers));
}

void EffectMixPane::loadFromLibrary() {
  QPointer<EffectMixPane> self(this);
  showLoadEffectMixDialog(
      this, engine_.mixes,
      [self](const engine::EffectMixItem& item) {
        if (self) runEffectMixTask(self->load(item), "Loading an effect mix");
      },
      static_cast<int>(window()->height() * kLoadDialogHeightFactor));
}

// The pane's mix becomes a copy of the stored one under a new id; the stored one stays as it is.
QCoro::Task<> EffectMixPane::load(engine::EffectMixItem item) {
  QPointer<EffectMixPane> self(this);
  engine::EffectMixApi& mixes = engine_.mixes;
  engine::EffectMix read = co_await mixes.qxrootApiEffectMixEffectMixRead(item.id);
  if (!self) co_return;
  updateEffectMix(mixes.qxrootApiEffectMixEffectMixDuplicate(read));
}

void EffectMixPane::saveToLibrary() {
  QPointer<EffectMixPane> self(this);
  showTextInputDialog(this,
                      [self](const QString& name) {
                        if (self) runEffectMixTask(self->save(name), "Saving the effect mix to the Library");
                      },
                      &AppLocalizations::saveButtonLabel, &AppLocalizations::saveToLibraryAs,
                      {.placeholder = &AppLocalizations::enterEffectMixName});
}

// Stores the current layers as a new Library mix under the entered name; the pane's own mix and
// the owner are left alone. A failed write is logged and shown.
QCoro::Task<> EffectMixPane::save(QString name) {
  QPointer<EffectMixPane> self(this);
  engine::EffectMixApi& mixes = engine_.mixes;
  const engine::EffectMix stored(mixes.qxrootApiEffectMixEffectMixCreate().id(), name, mix_.layers(),
                                 std::nullopt, std::nullopt);
  std::exception_ptr failure;
  try {
    co_await mixes.qxrootApiEffectMixEffectMixWrite(stored);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  const logging::LogError error = engine::logErrorOf(failure);
  logging::Logger(QString::fromUtf8(kEffectMixLoggerName))
      .log(logging::log_levels::kWarning, QStringLiteral("Saving the effect mix to the Library failed."),
           error);
  if (!self) co_return;
  QLabel* message = alertMessage(error.text);
  const CatalogueText title = &AppLocalizations::saveFailed;
  co_await showAppAlertDialog(this, message, title);
}

void EffectMixPane::changeLayers(std::vector<engine::Layer> layers) {
  updateEffectMix(mix_.copyWith({.layers = std::move(layers)}));
}

void EffectMixPane::updateEffectMix(engine::EffectMix mix) {
  mix_ = std::move(mix);
  buildLayers();
  params_.onChanged(mix_);
}

// Rows are identified by the mix id, the number of layers and their position: the same identity
// keeps the row (and whether it is expanded) and hands it the layer now at its position; another
// mix or count builds every row anew.
void EffectMixPane::buildLayers() {
  const std::vector<engine::Layer>& layers = mix_.layers();
  if (rowsKeyOf(mix_) == rowsKey_) {
    for (std::size_t position = 0; position < rows_.size(); ++position) {
      rows_[position]->setName(layers[position].name());
      if (LayerEditor* editor = rows_[position]->editor()) editor->setLayer(layers[position]);
    }
    return;
  }
  rowsKey_ = rowsKeyOf(mix_);
  const std::vector<LayerTile*> old = rows_;
  rows_.clear();
  std::vector<QWidget*> rows;
  std::vector<QWidget*> grips;
  const bool removable = layers.size() > 1;
  for (std::size_t position = 0; position < layers.size(); ++position) {
    auto* row = new LayerTile(
        {.name = layers[position].name(),
         .onRename = [this, position] { renameLayer(position); },
         .onRemove = removable ? std::function<void()>([this, position] { removeLayer(position); })
                               : std::function<void()>(),
         .buildEditor =
             [this, position] {
               return new LayerEditor(
                   engine_, params_.scheme, mix_.layers().at(position), params_.controller, params_.bounds,
                   [this, position](const engine::Layer& layer) { updateLayer(position, layer); });
             }});
    rows_.push_back(row);
    rows.push_back(row);
    grips.push_back(row->nameLabel());
  }
  list_->setRows(rows, grips);
  // A tap on one of the old rows may be what rebuilds them.
  for (LayerTile* row : old) {
    row->hide();
    row->deleteLater();
  }
}

}  // namespace glowmere
