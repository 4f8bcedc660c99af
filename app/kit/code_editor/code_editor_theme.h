#pragma once

#include <QMap>
#include <QRgb>
#include <QString>
#include <optional>

namespace glowmere {

// How text of one highlight class looks.
struct CodeTextStyle {
  std::optional<QRgb> color;
  std::optional<QRgb> background;
  bool italic = false;
  bool bold = false;
  bool underline = false;

  friend bool operator==(const CodeTextStyle&, const CodeTextStyle&) = default;
};

// Highlight class name ("root", "comment", "keyword", ...) to text style.
using CodeHighlightTheme = QMap<QString, CodeTextStyle>;

class CodeEditorTheme {
 public:
  CodeEditorTheme() = delete;

  // The dark highlight theme every code editor of the application uses.
  static const CodeHighlightTheme& dark();
};

}  // namespace glowmere
