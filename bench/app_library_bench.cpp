// The Library's lists on the UI thread under the virtual display, each beside Qt's own views doing
// the same job in the same run:
// - a refresh of the effects list holding 2,000 effects: the stand-in's list reply, the sort and
//   the rows rebuilt, laid out and painted (target within three 60 Hz frames, 50.1 ms); the peers
//   take the same reply, sort it the same way and fill a QListWidget, or a QListView over a
//   QStringListModel, and paint;
// - opening the effects list holding 2,000 effects in a window on screen: the page built, the
//   stand-in's list reply, the rows built and the window painted (target under 200 ms), with the
//   longest stretch the UI thread spent without returning to its event loop; the peer builds a
//   QListView over a QStringListModel for the same reply, sorted the same way, and paints;
// - sorting 10,000 entries in the Library's order, by name and then id by UTF-16 code units, as
//   the list controller hands its rows out (target under 5 ms); the peers sort a copy of the same
//   entries with std::sort and a plain comparison, and the same names with a QCollator.
// The program ends with each measure beside its fastest peer and their ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCollator>
#include <QElapsedTimer>
#include <QListView>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app_bench_main.h"
#include "app_bench_support.h"
#include "bridge/lumen_lib.h"
#include "pages/library/effects.h"
#include "pages/library/library_engine.h"
#include "pages/library/library_file_chooser.h"
#include "pages/library/library_list_rules.h"

namespace {

using glowmere::engine::EffectItem;
using glowmere::engine::LumenLibApiImpl;

constexpr int kListedEffects = 2000;
constexpr int kSortedEntries = 10000;
constexpr double kFrameMs = 1000.0 / 60.0;

// The mean wall time per iteration of each measure's last run, for the closing summary.
std::map<std::string, double>& meanMs() {
  static std::map<std::string, double> means;
  return means;
}

void recordMean(const std::string& key, const QElapsedTimer& wall, const benchmark::State& state) {
  if (state.iterations() == 0) return;
  meanMs()[key] = static_cast<double>(wall.nsecsElapsed()) / 1e6 / static_cast<double>(state.iterations());
}

// Names as users give them: words in either case, numbers, some accented letters, and every
// tenth name repeated so equal names fall back on the id.
QStringList names(int count) {
  static const std::array<const char*, 12> words{"wave",  "Pulse",   "fire",  "Ocean", "strobe",  "Été",
                                                 "chase", "Rainbow", "ÉCLAT", "glow",  "Sparkle", "dusk"};
  std::mt19937 random(44);
  std::uniform_int_distribution<std::size_t> word(0, words.size() - 1);
  std::uniform_int_distribution<int> number(0, 999);
  QStringList result;
  for (int i = 0; i < count; ++i) {
    if (i % 10 == 9) {
      result << result[i / 2];
      continue;
    }
    result << QString::fromUtf8(words[word(random)]) + QLatin1Char(' ') +
                  QString::fromUtf8(words[word(random)]) + QLatin1Char(' ') + QString::number(number(random));
  }
  return result;
}

// The same entries in shuffled order, with ids that do not follow the names.
std::vector<EffectItem> entries(int count) {
  const QStringList named = names(count);
  std::vector<EffectItem> items;
  for (int i = 0; i < count; ++i) {
    EffectItem item;
    item.id = QStringLiteral("effect-%1").arg((i * 7919) % count, 5, 10, QLatin1Char('0'));
    item.name = named[i];
    items.push_back(item);
  }
  std::shuffle(items.begin(), items.end(), std::mt19937(7));
  return items;
}

bool libraryOrder(const EffectItem& a, const EffectItem& b) {
  const int byName = QString::compare(a.name, b.name, Qt::CaseSensitive);
  if (byName != 0) return byName < 0;
  return QString::compare(a.id, b.id, Qt::CaseSensitive) < 0;
}

// The stand-in with `kListedEffects` effects stored, once per program.
LumenLibApiImpl& storeWithEffects() {
  static LumenLibApiImpl& api = []() -> LumenLibApiImpl& {
    LumenLibApiImpl& engine = standIn();
    for (const QString& name : names(kListedEffects)) {
      awaitedVoid(
          engine.qxrootApiEffectEffectWrite(engine.qxrootApiEffectEffectCreate().copyWith({.name = name})));
    }
    return engine;
  }();
  return api;
}

void settle() {
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_LibraryEffectsRefresh(benchmark::State& state) {
  LumenLibApiImpl& api = storeWithEffects();
  const std::size_t stored = awaited(api.qxrootApiEffectEffectList()).size();
  glowmere::DialogFileChooser files;
  QWidget window;
  window.resize(1200, 800);
  auto* page = new glowmere::Effects({api, api, api, api, api, files});
  (new QVBoxLayout(&window))->addWidget(page);
  waitExposed(window);
  while (page->list().entries().size() != stored) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  settle();
  // Where the time goes: the reply with the rows rebuilt, the old rows deleted and the new ones
  // laid out, and the paint.
  std::array<double, 3> phaseMs{};
  QElapsedTimer wall;
  wall.start();
  for (auto _ : state) {
    QElapsedTimer phase;
    phase.start();
    awaitedVoid(page->list().refresh());
    phaseMs[0] += static_cast<double>(phase.nsecsElapsed()) / 1e6;
    phase.restart();
    settle();
    phaseMs[1] += static_cast<double>(phase.nsecsElapsed()) / 1e6;
    phase.restart();
    window.repaint();
    phaseMs[2] += static_cast<double>(phase.nsecsElapsed()) / 1e6;
  }
  recordMean("refresh", wall, state);
  const auto perIteration = [&state](double total) {
    return total / static_cast<double>(state.iterations());
  };
  state.counters["reply_and_rows_ms"] = perIteration(phaseMs[0]);
  state.counters["delete_and_layout_ms"] = perIteration(phaseMs[1]);
  state.counters["paint_ms"] = perIteration(phaseMs[2]);
  state.counters["rows"] = static_cast<double>(page->panel()->tiles().size());
}
BENCHMARK(BM_LibraryEffectsRefresh)->UseRealTime()->Unit(benchmark::kMillisecond);

// A peer's refresh: the same reply sorted in the Library's order, shown by `fill` in `list`, a
// column as wide as the Library's, and the window painted.
void peerRefreshes(benchmark::State& state, const std::string& key, QAbstractItemView* list,
                   const std::function<void(const std::vector<EffectItem>&)>& fill) {
  LumenLibApiImpl& api = storeWithEffects();
  QWidget window;
  window.resize(1200, 800);
  list->setFixedWidth(200);
  (new QVBoxLayout(&window))->addWidget(list);
  waitExposed(window);
  QElapsedTimer wall;
  wall.start();
  for (auto _ : state) {
    std::vector<EffectItem> items = awaited(api.qxrootApiEffectEffectList());
    std::sort(items.begin(), items.end(), libraryOrder);
    fill(items);
    settle();
    window.repaint();
  }
  recordMean("refresh peer " + key, wall, state);
  state.counters["rows"] = list->model()->rowCount();
}

void BM_PeerListWidgetRefresh(benchmark::State& state) {
  auto* list = new QListWidget;
  peerRefreshes(state, "QListWidget", list, [list](const std::vector<EffectItem>& items) {
    list->clear();
    for (const EffectItem& item : items) {
      auto* row = new QListWidgetItem(item.name, list);
      row->setData(Qt::UserRole, item.id);
    }
  });
}
BENCHMARK(BM_PeerListWidgetRefresh)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PeerListViewRefresh(benchmark::State& state) {
  QStringListModel model;
  auto* list = new QListView;
  list->setUniformItemSizes(true);
  list->setModel(&model);
  peerRefreshes(state, "QListView", list, [&model](const std::vector<EffectItem>& items) {
    QStringList rows;
    rows.reserve(static_cast<qsizetype>(items.size()));
    for (const EffectItem& item : items) rows << item.name;
    model.setStringList(rows);
  });
}
BENCHMARK(BM_PeerListViewRefresh)->UseRealTime()->Unit(benchmark::kMillisecond);

// Times one open per iteration in a window already on screen; `open` builds the list and answers
// whether its rows are shown, `close` removes it after the timing. The longest stretch the UI thread stayed
// away from its event loop goes to the counters.
void timeOpens(benchmark::State& state, const std::string& key, const std::function<bool(QWidget&)>& open,
               const std::function<void()>& close) {
  QWidget window;
  window.resize(1200, 800);
  new QVBoxLayout(&window);
  waitExposed(window);
  double totalMs = 0;
  double longestMs = 0;
  for (auto _ : state) {
    QElapsedTimer iteration;
    iteration.start();
    QElapsedTimer stretch;
    stretch.start();
    while (!open(window)) {
      longestMs = std::max(longestMs, static_cast<double>(stretch.nsecsElapsed()) / 1e6);
      stretch.restart();
      QApplication::processEvents();
    }
    window.repaint();
    longestMs = std::max(longestMs, static_cast<double>(stretch.nsecsElapsed()) / 1e6);
    const double iterationMs = static_cast<double>(iteration.nsecsElapsed()) / 1e6;
    totalMs += iterationMs;
    state.SetIterationTime(iterationMs / 1e3);
    close();
    settle();
  }
  if (state.iterations() > 0) meanMs()[key] = totalMs / static_cast<double>(state.iterations());
  state.counters["longest_block_ms"] = longestMs;
}

void BM_LibraryEffectsOpen(benchmark::State& state) {
  LumenLibApiImpl& api = storeWithEffects();
  const std::size_t stored = awaited(api.qxrootApiEffectEffectList()).size();
  glowmere::DialogFileChooser files;
  QPointer<glowmere::Effects> page;
  timeOpens(
      state, "open",
      [&](QWidget& window) {
        if (!page) {
          page = new glowmere::Effects({api, api, api, api, api, files});
          window.layout()->addWidget(page);
          page->show();
        }
        return page->list().entries().size() == stored && !page->panel()->tiles().empty();
      },
      [&page] { delete page; });
}
BENCHMARK(BM_LibraryEffectsOpen)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PeerListViewOpen(benchmark::State& state) {
  LumenLibApiImpl& api = storeWithEffects();
  QPointer<QListView> list;
  QStringListModel model;
  timeOpens(
      state, "open peer QListView",
      [&](QWidget& window) {
        list = new QListView;
        list->setUniformItemSizes(true);
        list->setFixedWidth(200);
        std::vector<EffectItem> items = awaited(api.qxrootApiEffectEffectList());
        std::sort(items.begin(), items.end(), libraryOrder);
        QStringList rows;
        rows.reserve(static_cast<qsizetype>(items.size()));
        for (const EffectItem& item : items) rows << item.name;
        model.setStringList(rows);
        list->setModel(&model);
        window.layout()->addWidget(list);
        list->show();
        settle();
        return true;
      },
      [&list] { delete list; });
}
BENCHMARK(BM_PeerListViewOpen)->UseManualTime()->Unit(benchmark::kMillisecond);

QCoro::Task<std::vector<EffectItem>> answer(std::vector<EffectItem> items) {
  co_return items;
}

void BM_LibrarySortOfTenThousandEntries(benchmark::State& state) {
  const std::vector<EffectItem> items = entries(kSortedEntries);
  glowmere::EffectListController::Rules rules = glowmere::effectListRules(standIn());
  rules.list = [&items] { return answer(items); };
  glowmere::EffectListController list(std::move(rules), []() -> QCoro::Task<bool> { co_return true; }, {});
  awaitedVoid(list.refresh());
  QElapsedTimer wall;
  wall.start();
  for (auto _ : state) {
    const std::vector<EffectItem> rows = list.rows();
    benchmark::DoNotOptimize(rows.data());
  }
  recordMean("sort", wall, state);
}
BENCHMARK(BM_LibrarySortOfTenThousandEntries)->Unit(benchmark::kMillisecond);

void BM_PeerStdSortOfTheSameEntries(benchmark::State& state) {
  const std::vector<EffectItem> items = entries(kSortedEntries);
  QElapsedTimer wall;
  wall.start();
  for (auto _ : state) {
    std::vector<EffectItem> rows = items;
    std::sort(rows.begin(), rows.end(), libraryOrder);
    benchmark::DoNotOptimize(rows.data());
  }
  recordMean("sort peer std::sort", wall, state);
}
BENCHMARK(BM_PeerStdSortOfTheSameEntries)->Unit(benchmark::kMillisecond);

void BM_PeerCollatorSortOfTheSameNames(benchmark::State& state) {
  QStringList named;
  for (const EffectItem& item : entries(kSortedEntries)) named << item.name;
  QCollator collator(QLocale(QLocale::English));
  QElapsedTimer wall;
  wall.start();
  for (auto _ : state) {
    QStringList rows = named;
    std::sort(rows.begin(), rows.end(), collator);
    benchmark::DoNotOptimize(rows.data());
  }
  recordMean("sort peer QCollator", wall, state);
}
BENCHMARK(BM_PeerCollatorSortOfTheSameNames)->Unit(benchmark::kMillisecond);

// One line per measure: ours, the fastest peer of the run, their ratio and the target.
void printSummary() {
  const std::map<std::string, double>& means = meanMs();
  const struct {
    const char* key;
    const char* title;
    double targetMs;
  } measures[]{{"open", "open of 2,000 effects", 200.0},
               {"refresh", "refresh of 2,000 effects", 3 * kFrameMs},
               {"sort", "sort of 10,000 entries", 5.0}};
  for (const auto& measure : measures) {
    const auto ours = means.find(measure.key);
    if (ours == means.end()) continue;
    const std::string prefix = std::string(measure.key) + " peer ";
    auto best = means.end();
    for (auto it = means.begin(); it != means.end(); ++it) {
      if (it->first.starts_with(prefix) && (best == means.end() || it->second < best->second)) best = it;
    }
    std::printf("%s: Library %.3f ms (target under %.1f ms)", measure.title, ours->second, measure.targetMs);
    if (best != means.end()) {
      std::printf("; fastest peer %s %.3f ms; ratio %.1f", best->first.substr(prefix.size()).c_str(),
                  best->second, ours->second / best->second);
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A data folder of its own, so the run leaves the user's engine store alone.
  QTemporaryDir data;
  qputenv("LUMEN_DATA_DIR", data.path().toLocal8Bit());
  QLocale::setDefault(QLocale(QLocale::English));
  const int result = runAppBenchmarks<QApplication>(argc, argv);
  printSummary();
  return result;
}
