/*
 * Shows a progress ring, gathers the licences on a later turn of the event loop, then puts a
 * package list and a details column in the ring's place. The constructor queues the gathering,
 * which stores the sorted data and builds the two columns. From then on each selection refills
 * both columns from that stored data, without asking the registry again.
 */
#include "pages/about/licenses.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "kit/l10n/app_localizations.h"
#include "kit/theme/app_theme.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_list_tile.h"
#include "kit/widgets/app_progress_ring.h"
#include "kit/widgets/app_scaffold.h"
#include "kit/widgets/wrap_child.h"

namespace glowmere {

namespace {

Q_LOGGING_CATEGORY(lcLicenses, "glowmere.about.licenses")

// The package list's darker background, drawn under the rows without touching their colours.
class DarkerPanel : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(AppTheme::backgroundColorD2()));
  }
};

// The scroll area takes ownership of the content and resizes it to its own width, which lets
// word-wrapped labels inside it wrap.
QScrollArea* scrolling(QWidget* content) {
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(content);
  return scroll;
}

// Empties a layout so it can be refilled. Widgets are hidden at once but deleted later, because a
// refill can start in the tap handler of one of the tiles being removed. Spacings and stretches
// have no widget, so only their layout item is deleted.
void clear(QVBoxLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
}

}  // namespace

// The queued gathering holds the registry by reference, so the registry must still exist when the
// event loop gets to it. The page is the timer's context object: if it is destroyed first, the
// gathering does not run.
Licenses::Licenses(std::function<void()> onBack, const LicenseRegistry& registry, QWidget* parent)
    : QWidget(parent), onBack_(std::move(onBack)), content_(new QStackedWidget), back_(new AppButton({})) {
  auto* ringPlace = new QWidget;
  auto* ringLayout = new QVBoxLayout(ringPlace);
  ringLayout->addWidget(new AppProgressRing, 0, Qt::AlignCenter);
  content_->addWidget(ringPlace);

  auto* scaffold = new AppScaffold([this](QScrollArea&) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->addWidget(content_, 1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(back_);
    buttonRow->addStretch(1);
    column->addLayout(buttonRow);
    return body;
  });
  wrapChild(this, scaffold, {});
  back_->setParams({.label = AppLocalizations::of(*this).back(),
                    .onPressed =
                        [this] {
                          if (onBack_) onBack_();
                        },
                    .style = AppButtonStyle::secondary});
  // Gathered once the page has been shown with its progress ring.
  QTimer::singleShot(0, this, [this, &registry] { gather(registry); });
}

void Licenses::gather(const LicenseRegistry& registry) {
  LicenseData data;
  for (LicenseEntry& entry : registry.gather([](const std::exception& failure) {
         qCWarning(lcLicenses) << "A source of licences failed and is left out:" << failure.what();
       })) {
    data.addLicense(std::move(entry));
  }
  data.sortPackages();
  // Stored only after sorting, so data() never exposes a partly filled or unsorted set, and row
  // numbers match the final package order.
  data_ = std::move(data);
  showPackages();
}

// Both column layouts must exist before the closing showDetails call, which clears and fills them.
void Licenses::showPackages() {
  auto* shown = new QWidget;
  auto* row = new QHBoxLayout(shown);
  row->setContentsMargins(0, 0, 0, 0);

  auto* list = new DarkerPanel;
  list->setObjectName(QStringLiteral("packageList"));
  packageRows_ = new QVBoxLayout(list);
  packageRows_->setContentsMargins(0, 0, 0, 0);
  packageRows_->setSpacing(0);
  QScrollArea* listScroll = scrolling(list);
  listScroll->setFixedWidth(kListWidth);
  row->addWidget(listScroll);

  auto* details = new QWidget;
  details->setObjectName(QStringLiteral("licenseDetails"));
  details_ = new QVBoxLayout(details);
  row->addWidget(scrolling(details), 1);

  content_->addWidget(shown);
  content_->setCurrentWidget(shown);
  showDetails();
}

// The index is a position in the sorted package list and must lie within it, since showDetails
// uses it unchecked. A selection made before the data has arrived is kept and appears once the
// columns are built.
void Licenses::selectPackage(int index) {
  selected_ = index;
  showDetails();
}

void Licenses::showDetails() {
  if (!data_) return;
  // The list is refilled too, because each tile receives its selected mark when it is made.
  clear(packageRows_);
  for (int i = 0; i < data_->packages().size(); ++i) {
    auto* tile = new AppListTile({.title = data_->packages().at(i),
                                  .onTap = [this, i] { selectPackage(i); },
                                  .cursor = Qt::PointingHandCursor,
                                  .selected = selected_ == i});
    packageRows_->addWidget(tile);
    tile->show();
  }
  // Takes up the spare height, so a short list stays at the top. The next clear removes it along
  // with the tiles.
  packageRows_->addStretch(1);

  clear(details_);
  if (selected_) {
    for (const int index : data_->licensesOf(data_->packages().at(*selected_))) {
      for (const LicenseParagraph& paragraph :
           data_->licenses().at(static_cast<std::size_t>(index)).paragraphs) {
        auto* text = new QLabel(paragraph.text);
        text->setObjectName(QStringLiteral("paragraph"));
        text->setWordWrap(true);
        // By default a label guesses whether its text is rich text, and could then treat words in
        // angle brackets as markup and drop them.
        text->setTextFormat(Qt::PlainText);
        // The centred value is a marker, not a depth, so it must be tested before the indent is
        // used as a multiplier.
        if (paragraph.indent == LicenseParagraph::kCentered) {
          QFont bold = text->font();
          bold.setBold(true);
          text->setFont(bold);
          text->setAlignment(Qt::AlignHCenter);
        } else {
          // An indent of 2 gives a left margin of 32 pixels.
          text->setContentsMargins(kIndentStep * paragraph.indent, 0, 0, 0);
        }
        details_->addWidget(text);
        text->show();
        details_->addSpacing(kParagraphSpacing);
      }
      auto* divider = new QFrame;
      divider->setObjectName(QStringLiteral("divider"));
      divider->setFrameShape(QFrame::HLine);
      details_->addWidget(divider);
      divider->show();
    }
  }
  details_->addStretch(1);
}

void Licenses::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange) {
    // Starts from the button's present parameters and replaces just the label, so the press
    // handler and the style survive a language change.
    AppButton::Params params = back_->params();
    params.label = AppLocalizations::of(*this).back();
    back_->setParams(params);
  }
}

}  // namespace glowmere
