#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace glowmere {

// One grammar the code editor can highlight with: its word lists feed both the highlighter's
// keyword sets and the automatic detection. A word counts once towards a detection score, or
// `kDistinctiveRelevance` times when it is one of the grammar's distinctive marks.
struct CodeEditorGrammar {
  static constexpr int kDistinctiveRelevance = 3;

  QString key;
  QStringList keywords;
  QStringList types;
  QStringList builtins;
  // Words, attributes ("@fragment"), directives ("#version") and operators ("=>") that mostly
  // occur in this grammar.
  QStringList distinctive;

  // Relevance of each known token, built from the lists above by `registered`.
  QHash<QString, int> relevanceTable;

  // The relevance of one token of a source text, 0 for a token the grammar does not know.
  int relevance(const QString& token) const { return relevanceTable.value(token); }

  // The grammars of the editor in registration order: "wgsl", "glsl", "javascript".
  static const QList<CodeEditorGrammar>& registered();
};

}  // namespace glowmere
