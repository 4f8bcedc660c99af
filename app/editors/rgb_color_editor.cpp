/*
 * Keeps one colour in step between a hex field, a swatch and, while it is open, a colour panel. An
 * edit in the field or the panel is converted to the engine's type, shown in all of them and
 * scheduled for a delayed report that reads the colour when it is sent. A colour from the owner
 * takes the same path to the display but schedules no report.
 */
#include "editors/rgb_color_editor.h"

#include <QHBoxLayout>
#include <QMouseEvent>

#include "editors/color_box.h"
#include "editors/color_conversion.h"
#include "editors/color_panel.h"
#include "editors/hex_color_field.h"
#include "kit/l10n/app_localizations.h"
#include "kit/l10n/texts_follow_locale.h"
#include "kit/widgets/tool_panel_builder.h"
#include "kit/widgets/tool_panel_controller.h"

namespace glowmere {

namespace {

// A swatch that asks the controller to show its pane when tapped.
class PaneTrigger : public QWidget {
 public:
  // The controller is held by reference and must outlive the trigger.
  PaneTrigger(ColorBox* box, ToolPanelController& controller) : controller_(controller) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The release must be inside the swatch, so a press can be cancelled by dragging off it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
      controller_.show(this);
    }
  }

 private:
  ToolPanelController& controller_;
};

}  // namespace

RgbColorEditor::RgbColorEditor(const engine::RgbColor& color, OnChanged onChanged,
                               ToolPanelController& controller, QPointer<QWidget> bounds, QWidget* parent,
                               std::unique_ptr<DebounceTimer> timer)
    : QWidget(parent),
      given_(color),
      color_(color),
      report_(
          this, kReportDelay, [this] { return color_; }, std::move(onChanged), std::move(timer)) {
  hexField_ =
      new HexColorField(RgbColorConversion::toColor(color_), [this](const QColor& c) { onColorChanged(c); });
  hexField_->setFixedWidth(75);
  builder_ = new ToolPanelBuilder({AppLocalizations::of(*this).colorPaneTitle(),
                                   [this] {
                                     // Starts from the edited colour, so a pane opened before the
                                     // report is sent already shows the edit.
                                     panel_ = new ColorPanel(RgbColorConversion::toColor(color_),
                                                             [this](const QColor& c) { onColorChanged(c); });
                                     return panel_.data();
                                   },
                                   [this, &controller] {
                                     // `refresh` uses `trigger_` without a check, so the builder
                                     // must have run this before the first colour change.
                                     trigger_ = new ColorBox(20, ColorBoxShape::square,
                                                             RgbColorConversion::toColor(color_));
                                     return new PaneTrigger(trigger_, controller);
                                   },
                                   std::move(bounds), 200, 250});
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(hexField_);
  row->addWidget(builder_);
  row->addStretch();
  textsFollowLocale(this, [this] { builder_->setTitle(AppLocalizations::of(*this).colorPaneTitle()); });
}

void RgbColorEditor::setColor(const engine::RgbColor& color) {
  // Compared with the colour last given, not the edited one: if the owner gave red, the user
  // picked blue and the owner repeats red, the blue stays.
  if (color == given_) return;
  given_ = color;
  color_ = color;
  refresh();
}

void RgbColorEditor::onColorChanged(const QColor& color) {
  // `given_` is left alone, so it still tells a repeated owner colour from a new one.
  color_ = RgbColorConversion::fromColor(color);
  refresh();
  report_.schedule();
}

void RgbColorEditor::refresh() {
  const QColor shown = RgbColorConversion::toColor(color_);
  hexField_->setColor(shown);
  trigger_->setColor(shown);
  // The pointer clears itself when the pane's content is destroyed, so a closed pane is skipped.
  if (panel_) panel_->setColor(shown);
}

}  // namespace glowmere
