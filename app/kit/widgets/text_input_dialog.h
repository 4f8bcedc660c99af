#pragma once

#include <QFont>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "kit/l10n/texts_follow_locale.h"

class QLabel;

namespace glowmere {

class AppButton;
class AppDialog;
class AppTextBox;

// A one-field prompt: the submit button is enabled exactly while the text is not empty. Its texts
// follow the locale.
class TextInputDialog : public QWidget {
  Q_OBJECT

 public:
  struct Params {
    CatalogueText title;
    CatalogueText submitLabel;
    std::function<void(const QString&)> onSubmit;
    // None: the field shows no hint.
    CatalogueText placeholder{};
    int maxLines = 1;
    std::optional<QFont> inputTextStyle{};
  };

  explicit TextInputDialog(Params params, QWidget* parent = nullptr);

  AppTextBox* field() const { return field_; }
  AppButton* submitButton() const { return submit_; }

 private:
  void showTexts();
  void showSubmitButton();
  void onChanged(const QString& text);
  void onSubmit();

  Params params_;
  QString text_;
  QLabel* title_;
  AppTextBox* field_;
  AppButton* cancel_;
  AppButton* submit_;
};

struct TextInputOptions {
  CatalogueText placeholder{};
  int maxLines = 1;
  int width = 300;
  std::optional<QFont> inputTextStyle{};
};

// Opens the prompt and returns at once; the text reaches the caller only through onSubmit.
AppDialog* showTextInputDialog(QWidget* parent, std::function<void(const QString&)> onSubmit,
                               CatalogueText submitLabel, CatalogueText title, TextInputOptions options = {});

}  // namespace glowmere
