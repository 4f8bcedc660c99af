#pragma once

#include <QFont>
#include <QLineEdit>
#include <QMargins>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QValidator>
#include <QWidget>
#include <functional>
#include <optional>

namespace glowmere {

// A text field without frame or label: one line (Enter submits) or several (Enter breaks the
// line). The box itself holds the text and the focus, so it serves as its own controller.
class AppTextBox : public QWidget {
  Q_OBJECT

 public:
  struct Params {
    std::optional<QString> hintText{};
    int maxLines = 1;
    std::optional<int> maxLength{};
    // Applied to every edit of a single-line box.
    QPointer<QValidator> inputFormatter{};
    QMargins contentPadding{10, 10, 10, 10};
    bool borderless = false;
    bool autofocus = false;
    std::function<void(const QString&)> onChanged{};
    std::function<void(const QString&)> onSubmitted{};
    std::optional<QFont> style{};
  };

  explicit AppTextBox(Params params, QWidget* parent = nullptr);

  QString text() const;
  // Setting the text from code (loading a document) is not an edit: onChanged is not told.
  void setText(const QString& text);
  // The grey text shown while the box is empty.
  void setHintText(const QString& text);
  // The editing widget: a QLineEdit for one line, a QPlainTextEdit otherwise.
  QWidget* field() const { return field_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void changed();

  Params params_;
  QWidget* field_ = nullptr;
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* lines_ = nullptr;
  bool focusedOnce_ = false;
  bool settingText_ = false;
};

// Whether a widget edits text, so Enter belongs to it.
bool isEditableTextField(const QWidget* widget);

}  // namespace glowmere
