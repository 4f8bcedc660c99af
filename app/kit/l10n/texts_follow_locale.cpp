/*
 * Runs a callback whenever a widget receives a locale change, through an event filter object that
 * is the widget's child and so is deleted with it.
 */
#include "kit/l10n/texts_follow_locale.h"

#include <QEvent>

#include <utility>

namespace glowmere {

namespace {

class LocaleChangeWatch : public QObject {
 public:
  LocaleChangeWatch(QWidget* widget, std::function<void()> showTexts)
      : QObject(widget), showTexts_(std::move(showTexts)) {
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && event->type() == QEvent::LocaleChange) showTexts_();
    // False lets the widget handle the event itself as well.
    return false;
  }

 private:
  std::function<void()> showTexts_;
};

}  // namespace

// Nothing runs at installation, so the caller shows the first texts itself.
void textsFollowLocale(QWidget* widget, std::function<void()> showTexts) {
  new LocaleChangeWatch(widget, std::move(showTexts));
}

}  // namespace glowmere
