#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace glowmere {

// Turns SIGTERM, SIGINT and SIGHUP into a signal on the UI thread, so they end the application the
// way a window close does, unsaved edits asked about first. The handler only writes one byte to a
// socket pair; a notifier on the other end reads it in the event loop. One per process.
class ExitSignalNotifier : public QObject {
  Q_OBJECT

 public:
  // Throws std::system_error when the socket pair or a handler cannot be set up.
  explicit ExitSignalNotifier(QObject* parent = nullptr);
  // Restores the default handlers.
  ~ExitSignalNotifier() override;

 signals:
  void exitRequested();

 private:
  void drain();

  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace glowmere
