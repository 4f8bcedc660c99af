// One code commit of a 2,000-line script in the effect editor, on the UI thread under the virtual
// display: the code editor delivers its waiting report, the editor compares the text with the
// effect's source, clears the error marks and the error pane, puts the old effect into the undo
// history, refills the Data pane from the engine's synchronous data documentation and hands the
// new effect to the title pane, the parameter list and the preview. Ten lines are marked before
// each commit. Target: under half a 60 Hz frame (8.35 ms). The peer, in the same run, is Qt's own
// text editing doing the same job: a QPlainTextEdit holding the script, whose commit compares its
// text with the held copy, pushes the old text onto a QUndoStack of ten, clears ten marked lines
// (extra selections) and an error pane, and refills a read-only QPlainTextEdit from the same
// engine call.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QUndoStack>
#include <QVBoxLayout>

#include <utility>

#include "app_bench_main.h"
#include "app_bench_support.h"
#include "bridge/lumen_lib.h"
#include "kit/code_editor/code_editor.h"
#include "kit/code_editor/error_indicator.h"
#include "pages/effect_editor/effect_editor.h"

namespace {

using glowmere::engine::Effect;
using glowmere::engine::LumenLibApiImpl;

constexpr int kLines = 2000;
constexpr int kMarkedLines = 10;

// A JavaScript effect of `kLines` lines whose last line says `variant`.
QString script(int variant) {
  QString text = QStringLiteral("function render(light, lightCount, time) {\n  return [0, 0, 0];\n}\n");
  for (int line = 3; line < kLines - 1; ++line) {
    text += QStringLiteral("var value%1 = Math.sin(%1 * 0.01) * 0.5 + 0.5;\n").arg(line);
  }
  return text + QStringLiteral("var variant = %1;").arg(variant);
}

QMap<int, QString> marks() {
  QMap<int, QString> lines;
  for (int line = 1; line <= kMarkedLines; ++line) lines.insert(line * 100, QStringLiteral("bad token"));
  return lines;
}

void BM_EffectEditorCodeCommit(benchmark::State& state) {
  LumenLibApiImpl& api = standIn();
  const Effect effect = api.qxrootApiEffectEffectCreate().copyWith(
      {.name = QStringLiteral("Long"),
       .runtime = glowmere::engine::EffectRuntime::javascript,
       .source = script(0),
       .parameters = std::vector{glowmere::engine::EffectParameter::float_("Speed", 0.5, 0, 1),
                                 glowmere::engine::EffectParameter::boolean("Mirror", false)}});
  long changes = 0;
  glowmere::EffectEditor editor({api, api, api},
                                {.effect = effect,
                                 .colorScheme = api.qxrootApiEffectColorEffectColorSchemeCreate(),
                                 .onChanged = [&changes](const Effect&) { ++changes; }});
  editor.resize(1200, 800);
  waitExposed(editor);
  glowmere::CodeEditor* code = editor.codeEditor();
  const QString texts[2] = {script(1), script(0)};
  int next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    code->setText(texts[next]);
    next = 1 - next;
    editor.errorLines()->setErrors(marks());
    state.ResumeTiming();
    code->flushPendingReport();
  }
  state.counters["changes_per_commit"] =
      static_cast<double>(changes) / static_cast<double>(state.iterations());
  // Lets the preview's last update reach the engine before the editor goes.
  QApplication::processEvents();
}
BENCHMARK(BM_EffectEditorCodeCommit)->Unit(benchmark::kMillisecond);

// Qt's own editing of the same script: the commit compares, records the old text for undo, clears
// the marks and the error pane and refills the documentation from the engine.
class PeerScriptCommit : public QUndoCommand {
 public:
  PeerScriptCommit(QString& source, QString before, QString after)
      : source_(source), before_(std::move(before)), after_(std::move(after)) {}
  void undo() override { source_ = before_; }
  void redo() override { source_ = after_; }

 private:
  QString& source_;
  QString before_;
  QString after_;
};

void BM_PeerPlainTextEditCodeCommit(benchmark::State& state) {
  LumenLibApiImpl& api = standIn();
  const glowmere::engine::EffectColorScheme scheme = api.qxrootApiEffectColorEffectColorSchemeCreate();
  Effect effect = api.qxrootApiEffectEffectCreate().copyWith(
      {.name = QStringLiteral("Long"),
       .runtime = glowmere::engine::EffectRuntime::javascript,
       .source = script(0),
       .parameters = std::vector{glowmere::engine::EffectParameter::float_("Speed", 0.5, 0, 1),
                                 glowmere::engine::EffectParameter::boolean("Mirror", false)}});
  QWidget window;
  window.resize(1200, 800);
  auto* code = new QPlainTextEdit(effect.source());
  auto* data = new QPlainTextEdit;
  data->setReadOnly(true);
  auto* errors = new QPlainTextEdit;
  errors->setReadOnly(true);
  auto* column = new QVBoxLayout(&window);
  column->addWidget(code, 1);
  column->addWidget(data);
  column->addWidget(errors);
  QUndoStack history;
  history.setUndoLimit(10);
  QString source = effect.source();
  long changes = 0;
  waitExposed(window);
  const QString texts[2] = {script(1), script(0)};
  int next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    code->setPlainText(texts[next]);
    next = 1 - next;
    QList<QTextEdit::ExtraSelection> marked;
    for (int line : marks().keys()) {
      QTextEdit::ExtraSelection selection;
      selection.cursor = QTextCursor(code->document()->findBlockByNumber(line - 1));
      selection.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
      marked.push_back(selection);
    }
    code->setExtraSelections(marked);
    errors->setPlainText(QStringLiteral("bad token"));
    state.ResumeTiming();
    const QString text = code->toPlainText();
    if (text == source) continue;
    code->setExtraSelections({});
    errors->clear();
    history.push(new PeerScriptCommit(source, source, text));
    effect = effect.copyWith({.source = source});
    ++changes;
    data->setPlainText(api.qxrootApiEffectEffectGetDataDocumentation(effect, scheme));
  }
  state.counters["changes_per_commit"] =
      static_cast<double>(changes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PeerPlainTextEditCodeCommit)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return runAppBenchmarks<QApplication>(argc, argv);
}
