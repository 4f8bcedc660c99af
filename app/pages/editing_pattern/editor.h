#pragma once

#include <qcoro/qcorotask.h>

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "editors/pending_reports.h"
#include "kit/navigation/app_navigation_state.h"

namespace glowmere {

// How one editor writes its record and follows a renamed record.
template <typename T>
struct EditorRules {
  // Stores the record; fails with the engine's error.
  std::function<QCoro::Task<>(T)> write;
  std::function<QString(const T&)> name;
  std::function<T(const T&, const QString&)> withName;
};

// What changed the record, for the page-specific reaction.
enum class EditorChange { edit, undo, save, handIn, rename };

// The part every page-level editor shares, without widgets: the record as edited, replaced on
// every edit; up to ten earlier values for Undo; the dirty flag; the unsaved-changes guard on the
// navigation holder, set from the first edit, undo or waiting delayed report until a save, a
// hand-in of another record or the editor's end clears it.
template <typename T>
class Editor {
 public:
  static constexpr std::size_t kHistoryLimit = 10;

  // The navigation holder above the editor, none while there is none.
  using NavigationLookup = std::function<AppNavigationState*()>;
  // The save-or-discard question; true lets the navigation go on.
  using Question = std::function<QCoro::Task<bool>()>;
  // Told after each change; `record` is the record the change is about (for a save, the written
  // one, which later edits may have left behind).
  using Listener = std::function<void(EditorChange change, const T& record)>;

  Editor(T record, EditorRules<T> rules, NavigationLookup navigation, Question askToSave,
         PendingReports* reports = nullptr)
      : record_(std::move(record)),
        givenName_(rules.name(record_)),
        rules_(std::move(rules)),
        navigation_(std::move(navigation)),
        askToSave_(std::move(askToSave)),
        reports_(reports),
        self_(std::make_shared<Editor*>(this)) {
    if (reports_) {
      // A report waiting to be delivered is an edit not yet made: leaving must deliver it first.
      reportsConnection_ = QObject::connect(reports_, &PendingReports::anyChanged, [this](bool any) {
        if (any) setGuard();
      });
    }
  }
  ~Editor() {
    QObject::disconnect(reportsConnection_);
    clearGuard();
  }
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  void setListener(Listener listener) { listener_ = std::move(listener); }

  const T& record() const { return record_; }
  bool dirty() const { return dirty_; }
  bool canUndo() const { return !history_.empty(); }
  std::size_t historySize() const { return history_.size(); }
  bool guardSet() const { return remembered_ != nullptr; }

  // A record equal to the current one changes nothing: no history, no dirty flag, no guard.
  void edit(T record) {
    if (record == record_) return;
    history_.push_back(std::move(record_));
    if (history_.size() > kHistoryLimit) history_.pop_front();
    setGuard();
    record_ = std::move(record);
    markChanged();
    notify(EditorChange::edit, record_);
  }

  // Restores the newest earlier value; false when there is none.
  bool undo() {
    if (history_.empty()) return false;
    // The restored value is unsaved work like any edit, so leaving asks about it too.
    setGuard();
    record_ = std::move(history_.back());
    history_.pop_back();
    markChanged();
    notify(EditorChange::undo, record_);
    return true;
  }

  // Writes the current record after delivering waiting reports. A failed write leaves the
  // editor dirty with its guard and fails with the write's error. Edits made while the write
  // runs are not in it: they keep the editor dirty and the guard set.
  QCoro::Task<> save() {
    if (reports_) reports_->flushAll();
    const std::weak_ptr<Editor*> weak = self_;
    const std::uint64_t version = version_;
    const T written = record_;
    co_await rules_.write(written);
    const std::shared_ptr<Editor*> self = weak.lock();
    if (!self) co_return;
    Editor& editor = **self;
    if (version == editor.version_) {
      editor.clearGuard();
      editor.dirty_ = false;
    }
    editor.notify(EditorChange::save, written);
  }

  // Writes the current record and nothing more: the dirty flag, the guard and the listener are
  // left as they are, for a write on the way out of the editor.
  QCoro::Task<> writeRecord() const { return rules_.write(record_); }

  // The page hands in a record. Another identity replaces everything and drops waiting
  // reports; the same identity under a new name takes only the name, into the history too, so
  // neither Save nor Undo can bring the old name back.
  void handIn(const T& given, bool anotherIdentity) {
    const QString givenName = rules_.name(given);
    if (anotherIdentity) {
      if (reports_) reports_->cancelAll();
      clearGuard();
      record_ = given;
      history_.clear();
      dirty_ = false;
      ++version_;
      givenName_ = givenName;
      notify(EditorChange::handIn, record_);
      return;
    }
    if (givenName == givenName_) return;
    givenName_ = givenName;
    record_ = rules_.withName(record_, givenName);
    for (T& earlier : history_) earlier = rules_.withName(earlier, givenName);
    notify(EditorChange::rename, record_);
  }

  // What the guard does: deliver waiting reports, then ask only when there is unsaved work.
  QCoro::Task<std::optional<bool>> askBeforeLeaving() { return askFor(self_); }

 private:
  static QCoro::Task<std::optional<bool>> askFor(std::weak_ptr<Editor*> weak) {
    Question ask;
    {
      const std::shared_ptr<Editor*> self = weak.lock();
      if (!self) co_return true;
      Editor& editor = **self;
      if (editor.reports_) editor.reports_->flushAll();
      if (!editor.dirty_) co_return true;
      ask = editor.askToSave_;
    }
    co_return co_await ask();
  }

  void setGuard() {
    AppNavigationState* navigation = navigation_ ? navigation_() : nullptr;
    if (!navigation) return;
    const std::weak_ptr<Editor*> weak = self_;
    navigation->navigationGuard = [weak] { return askFor(weak); };
    remembered_ = navigation;
  }

  // Clears the guard of the remembered holder while it is still the one above the editor: a
  // holder being torn down above the editor is no longer found, and is not touched.
  void clearGuard() {
    AppNavigationState* remembered = std::exchange(remembered_, nullptr);
    if (remembered && navigation_ && navigation_() == remembered) remembered->navigationGuard = nullptr;
  }

  void markChanged() {
    dirty_ = true;
    ++version_;
  }

  void notify(EditorChange change, const T& record) {
    if (listener_) listener_(change, record);
  }

  T record_;
  std::deque<T> history_;
  bool dirty_ = false;
  // Counts every change of the record, so a save knows whether it wrote the latest one.
  std::uint64_t version_ = 0;
  QString givenName_;
  AppNavigationState* remembered_ = nullptr;
  EditorRules<T> rules_;
  NavigationLookup navigation_;
  Question askToSave_;
  QPointer<PendingReports> reports_;
  QMetaObject::Connection reportsConnection_;
  Listener listener_;
  // Guards and saves still running when the editor goes away reach it only through this.
  std::shared_ptr<Editor*> self_;
};

}  // namespace glowmere
