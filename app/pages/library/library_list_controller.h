#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "pages/common/unawaited_task.h"

namespace glowmere {

inline constexpr const char* kLibraryLoggerName = "glowmere.library";

// How one list of the Library reaches its records in the engine. `Entry` is what the list call
// answers; `Record` is what the editor edits. A list whose entries are whole records leaves `read`
// empty and gives `recordOf` instead.
template <typename Entry, typename Record>
struct LibraryListRules {
  std::function<QCoro::Task<std::vector<Entry>>()> list;
  std::function<QCoro::Task<Record>(const QString& id)> read;
  std::function<Record(const Entry&)> recordOf;
  // A new record with the engine's defaults; synchronous.
  std::function<Record()> create;
  std::function<QCoro::Task<>(const Record&)> write;
  std::function<QCoro::Task<>(const Entry&)> remove;
  std::function<QString(const Entry&)> entryId;
  std::function<QString(const Entry&)> entryName;
  std::function<QString(const Record&)> recordId;
  // The entry a record is listed under.
  std::function<Entry(const Record&)> entryOf;
  std::function<Record(const Record&, const QString& name)> withName;
  // The copy of `source` stored by Duplicate, under a fresh id and the entered name.
  std::function<Record(const Record& source, const QString& id, const QString& name)> duplicate;
  // Rows by name and then id, by UTF-16 code units; otherwise in the engine's order.
  bool sorted = true;
  // Whether Delete waits for the refresh that follows it.
  bool awaitRefreshAfterDelete = true;
};

// The list entries and the selection of one Library list, and the operations on them. It holds
// no widgets: the page asks the unsaved-changes guard through `requestNavigation` and rebuilds on
// `onChanged`. Every operation fails with the engine's error at the step that failed.
template <typename Entry, typename Record>
class LibraryListController {
 public:
  using Rules = LibraryListRules<Entry, Record>;
  using RequestNavigation = std::function<QCoro::Task<bool>()>;

  LibraryListController(Rules rules, RequestNavigation requestNavigation, std::function<void()> onChanged)
      : rules_(std::move(rules)),
        requestNavigation_(std::move(requestNavigation)),
        onChanged_(std::move(onChanged)),
        alive_(std::make_shared<LibraryListController*>(this)) {}
  LibraryListController(const LibraryListController&) = delete;
  LibraryListController& operator=(const LibraryListController&) = delete;

  const std::vector<Entry>& entries() const { return entries_; }
  const std::optional<QString>& selectedId() const { return selectedId_; }
  const std::optional<Record>& selected() const { return selected_; }
  const Rules& rules() const { return rules_; }

  // The entries in the order the rows show them. Each entry's name and id are taken once and the
  // positions sorted, so a long list does not pay for them at every comparison.
  std::vector<Entry> rows() const {
    if (!rules_.sorted) return entries_;
    struct Key {
      QString name;
      QString id;
      std::size_t position;
    };
    std::vector<Key> keys;
    keys.reserve(entries_.size());
    for (std::size_t position = 0; position < entries_.size(); ++position) {
      keys.push_back({rules_.entryName(entries_[position]), rules_.entryId(entries_[position]), position});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
      const int byName = QString::compare(a.name, b.name, Qt::CaseSensitive);
      if (byName != 0) return byName < 0;
      return QString::compare(a.id, b.id, Qt::CaseSensitive) < 0;
    });
    std::vector<Entry> rows;
    rows.reserve(keys.size());
    for (const Key& key : keys) rows.push_back(entries_[key.position]);
    return rows;
  }

  // Reads the list again. A reply that arrives after a later refresh began is dropped, so an
  // older list cannot bring back an entry deleted since.
  QCoro::Task<> refresh() {
    const std::weak_ptr<LibraryListController*> weak = alive_;
    const std::uint64_t generation = ++refreshGeneration_;
    std::vector<Entry> listed = co_await rules_.list();
    if (weak.expired() || generation != refreshGeneration_) co_return;
    entries_ = std::move(listed);
    changed();
  }

  // Selects the entry once the guard lets the edited record go. The row shows as selected at
  // once; the record follows when read. A record answered after a later Select began is dropped,
  // and a failed read puts the selection back where it was, so the row and the editor agree.
  QCoro::Task<> select(Entry entry) {
    const std::weak_ptr<LibraryListController*> weak = alive_;
    if (!co_await requestNavigation_()) co_return;
    if (weak.expired()) co_return;
    const std::optional<QString> previous = selectedId_;
    const std::uint64_t generation = ++selectGeneration_;
    selectedId_ = rules_.entryId(entry);
    if (!rules_.read) {
      selected_ = rules_.recordOf(entry);
      changed();
      co_return;
    }
    changed();
    std::optional<Record> record;
    try {
      const QString id = rules_.entryId(entry);
      record = co_await rules_.read(id);
    } catch (...) {
      if (!weak.expired() && generation == selectGeneration_) {
        selectedId_ = previous;
        changed();
      }
      throw;
    }
    if (weak.expired() || generation != selectGeneration_) co_return;
    selected_ = std::move(record);
    changed();
  }

  // A record the editor committed.
  void editorChanged(const Record& record) {
    selectedId_ = rules_.recordId(record);
    selected_ = record;
    changed();
  }

  // Stores a new record under the entered name, lists it and then selects it, not awaited: the
  // guard may keep the old selection, and the new record stays stored and listed.
  QCoro::Task<> create(QString name) {
    const std::weak_ptr<LibraryListController*> weak = alive_;
    const Record record = rules_.withName(rules_.create(), name);
    co_await rules_.write(record);
    if (weak.expired()) co_return;
    co_await refresh();
    if (weak.expired()) co_return;
    runUnawaited(select(rules_.entryOf(record)), kLibraryLoggerName,
                 QStringLiteral("Selecting the new entry"));
  }

  // Stores the record under the entered name; a selected record takes the new name, which the
  // editor takes without losing its edits.
  QCoro::Task<> rename(Entry entry, QString name) {
    const std::weak_ptr<LibraryListController*> weak = alive_;
    const Record record = co_await recordFor(entry);
    if (weak.expired()) co_return;
    const Record renamed = rules_.withName(record, name);
    co_await rules_.write(renamed);
    if (weak.expired()) co_return;
    co_await refresh();
    if (weak.expired()) co_return;
    if (selectedId_ == rules_.recordId(renamed)) {
      selected_ = renamed;
      changed();
    }
  }

  // Stores a copy under a fresh id and the entered name, then refreshes without waiting; the
  // selection stays.
  QCoro::Task<> duplicate(Entry entry, QString name) {
    const std::weak_ptr<LibraryListController*> weak = alive_;
    const Record source = co_await recordFor(entry);
    if (weak.expired()) co_return;
    const Record copy = rules_.duplicate(source, rules_.recordId(rules_.create()), name);
    co_await rules_.write(copy);
    if (weak.expired()) co_return;
    refreshUnawaited();
  }

  // A refresh nobody waits for; its failure is logged.
  void refreshUnawaited() {
    runUnawaited(refresh(), kLibraryLoggerName, QStringLiteral("Refreshing the list"));
  }

  // Deletes the record; a deleted selection is cleared.
  QCoro::Task<> remove(Entry entry) {
    const std::weak_ptr<LibraryListController*> weak = alive_;
    co_await rules_.remove(entry);
    if (weak.expired()) co_return;
    if (selectedId_ == rules_.entryId(entry)) {
      selectedId_.reset();
      selected_.reset();
      changed();
    }
    if (rules_.awaitRefreshAfterDelete) {
      co_await refresh();
    } else {
      refreshUnawaited();
    }
  }

 private:
  QCoro::Task<Record> recordFor(const Entry& entry) {
    if (!rules_.read) co_return rules_.recordOf(entry);
    const QString id = rules_.entryId(entry);
    co_return co_await rules_.read(id);
  }

  void changed() {
    if (onChanged_) onChanged_();
  }

  Rules rules_;
  RequestNavigation requestNavigation_;
  std::function<void()> onChanged_;
  std::shared_ptr<LibraryListController*> alive_;
  std::vector<Entry> entries_;
  std::optional<QString> selectedId_;
  std::optional<Record> selected_;
  std::uint64_t refreshGeneration_ = 0;
  std::uint64_t selectGeneration_ = 0;
};

}  // namespace glowmere
