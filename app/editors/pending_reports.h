#pragma once

#include <QObject>
#include <QWidget>

#include <vector>

// Delayed reports waiting below a widget. An owner that must see every edit before it acts (saving,
// leaving, taking another record) makes its widget a holder; a report that starts waiting under it
// registers here, and leaves when it is delivered, dropped or destroyed.
namespace glowmere {

// A report that may wait: what a holder can do with it.
class PendingReport {
 public:
  virtual ~PendingReport() = default;
  // Delivers it at once.
  virtual void flush() = 0;
  // Drops it; nobody is called.
  virtual void cancel() = 0;
};

class PendingReports : public QObject {
  Q_OBJECT

 public:
  // Makes `holder` a holder for the reports of the widgets below it.
  explicit PendingReports(QWidget* holder);

  // The holder nearest at or above `widget` (a floating pane counts as below its owner), none
  // when there is none.
  static PendingReports* nearest(const QWidget* widget);

  bool any() const { return !waiting_.empty(); }
  // Delivers every waiting report, oldest first, also those that start waiting meanwhile.
  void flushAll();
  // Drops every waiting report.
  void cancelAll();

  void add(PendingReport* report);
  void remove(PendingReport* report);

 signals:
  // The first report started waiting (true) or the last one left (false).
  void anyChanged(bool any);

 private:
  std::vector<PendingReport*> waiting_;
};

}  // namespace glowmere
