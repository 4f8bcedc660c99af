#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "editors/pending_reports.h"
#include "kit/widgets/app_text_box.h"

// Six hex digits of a colour; reports the completed colour when the user leaves it (the focus
// moving away, Enter, or a press anywhere else) and it differs from the colour the field showed.
// Typed text not reported yet waits with the PendingReports holder above it, so an owner that
// saves or is left receives it first.
namespace glowmere {

class HexColorField : public QWidget, private PendingReport {
 public:
  using OnChanged = std::function<void(const QColor&)>;

  HexColorField(const QColor& color, OnChanged onChanged, QWidget* parent = nullptr);
  ~HexColorField() override;

  // The owner's colour; a different one replaces the text, and typed text is dropped.
  void setColor(const QColor& color);
  QString text() const { return box_->text(); }
  AppTextBox* box() const { return box_; }

  // Three digits doubled, then right-padded with 0 to six.
  static QString completed(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The holder's delivery: the typed text is reported as on leaving.
  void flush() override;
  // The holder drops the typed text: the field shows the owner's colour again.
  void cancel() override;
  void typed();
  void report();
  void stopWaiting();

  // The colour shown when nothing is typed: the owner's, or the one reported last.
  QColor color_;
  OnChanged onChanged_;
  AppTextBox* box_;
  // Watches the application's presses while the field has the focus.
  QObject* pressElsewhere_;
  QPointer<PendingReports> holder_;
};

}  // namespace glowmere
