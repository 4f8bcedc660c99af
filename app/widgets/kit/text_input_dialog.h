#pragma once

#include <QFont>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace glowmere {

class AppButton;
class AppDialog;
class AppTextBox;

// A one-field prompt: the submit button is enabled exactly while the text is not empty. The
// Cancel label follows the locale.
class TextInputDialog : public QWidget {
  Q_OBJECT

 public:
  struct Params {
    QString title;
    QString submitLabel;
    std::function<void(const QString&)> onSubmit;
    std::optional<QString> placeholder{};
    int maxLines = 1;
    std::optional<QFont> inputTextStyle{};
  };

  explicit TextInputDialog(Params params, QWidget* parent = nullptr);

  AppTextBox* field() const { return field_; }
  AppButton* submitButton() const { return submit_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void onChanged(const QString& text);
  void onSubmit();
  void showCancelLabel();

  Params params_;
  QString text_;
  AppTextBox* field_;
  AppButton* cancel_;
  AppButton* submit_;
};

struct TextInputOptions {
  std::optional<QString> placeholder{};
  int maxLines = 1;
  int width = 300;
  std::optional<QFont> inputTextStyle{};
};

// Opens the prompt and returns at once; the text reaches the caller only through onSubmit.
AppDialog* showTextInputDialog(QWidget* parent, std::function<void(const QString&)> onSubmit,
                               const QString& submitLabel, const QString& title,
                               TextInputOptions options = {});

}  // namespace glowmere
