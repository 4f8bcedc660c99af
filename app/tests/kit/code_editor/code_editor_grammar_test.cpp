/*
 * Checks how a grammar is picked for a source text and when highlighting is given up because the
 * text is too big. Both tests are tables whose rows run on their own, with the row name in the
 * failure trace. The detection rows depend on which grammars are registered and in what order,
 * while the limit rows are built from the limits themselves.
 */
#include <gtest/gtest.h>

#include <QString>
#include <optional>

#include "kit/code_editor/code_editor_grammar.h"
#include "kit/code_editor/grammar_detection.h"

namespace glowmere {
namespace {

std::optional<QString> detect(const char* source) {
  return GrammarDetection::detect(QString::fromUtf8(source), CodeEditorGrammar::registered());
}

TEST(GrammarDetection, PicksTheGrammarOfATypicalSourceAndBreaksTiesByRegistration) {
  struct Row {
    const char* name;
    const char* source;
    // No value means that no grammar fits and the text stays plain.
    std::optional<QString> expected;
  };
  // The two tie rows together fix the registration order: a three-way tie goes to wgsl, and with
  // wgsl out of the running glsl comes before javascript. Reordering the grammars changes these
  // results.
  const Row rows[] = {
      {"wgsl",
       "@group(0) @binding(0) var<uniform> time: f32;\n"
       "@fragment\nfn main(@builtin(position) pos: vec4f) -> @location(0) vec4f {\n"
       "  let uv = pos.xy / 100.0;\n  return vec4f(uv, sin(time), 1.0);\n}\n",
       QStringLiteral("wgsl")},
      {"glsl",
       "#version 330 core\nuniform float time;\nout vec4 color;\n"
       "void main() {\n  vec2 uv = gl_FragCoord.xy / 100.0;\n  color = vec4(uv, sin(time), 1.0);\n}\n",
       QStringLiteral("glsl")},
      {"javascript",
       "function render(leds, t) {\n  const level = Math.sin(t);\n"
       "  return leds.map((led) => led === null ? 0 : level);\n}\n",
       QStringLiteral("javascript")},
      // Every grammar knows "if" and "return": the first registered wins.
      {"three-way tie", "if (ready) { return; }", QStringLiteral("wgsl")},
      // "do" is not WGSL; GLSL and JavaScript tie above it.
      {"tie of the later two", "do { step(); } while (busy);", QStringLiteral("glsl")},
      // Without skipping them, the comment and the string would make this JavaScript.
      {"comments and strings do not count",
       "/* function console => */ let label = \"typeof Math\"; // this new\n", QStringLiteral("wgsl")},
      {"prose is plain text", "Lights dim slowly at dusk.", std::nullopt},
      {"empty is plain text", "", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(detect(row.source), row.expected);
  }
}

TEST(GrammarDetection, HighlightsOnlyWithinTheLineAndTextLimits) {
  const qsizetype maxLine = GrammarDetection::kMaxLineLength;
  const qsizetype maxText = GrammarDetection::kMaxTextLength;
  // Four full lines put the fifth line's start exactly at the text limit.
  const QString fullLines = (QString(maxLine - 1, QLatin1Char('a')) + QLatin1Char('\n')).repeated(4);
  // The rows below hold only while the text limit is four times the line limit.
  ASSERT_EQ(fullLines.size(), maxText);
  struct Row {
    const char* name;
    QString text;
    bool within;
  };
  // In the last row the leading "a" brings the first line to exactly maxLine characters, which is
  // still allowed. It also moves the start of the final "x" to maxText + 1, so the row fails on
  // the text limit alone.
  const Row rows[] = {
      {"short text", QStringLiteral("fn main() {}\n"), true},
      {"line at the limit", QString(maxLine, QLatin1Char('x')) + QStringLiteral("\nx"), true},
      {"line over the limit", QStringLiteral("x\n") + QString(maxLine + 1, QLatin1Char('x')), false},
      {"last line starts at the text limit", fullLines + QStringLiteral("x"), true},
      {"a line starts past the text limit", QStringLiteral("a") + fullLines + QStringLiteral("x"), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(GrammarDetection::withinHighlightLimits(row.text), row.within);
  }
}

}  // namespace
}  // namespace glowmere
