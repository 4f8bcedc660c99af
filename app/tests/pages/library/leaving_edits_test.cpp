#include <gtest/gtest.h>

#include <QTest>

#include <functional>
#include <vector>

#include "editors/color_panel.h"
#include "editors/hue_wheel.h"
#include "editors/rgb_color_editor.h"
#include "library_stand_in.h"
#include "pages/editing_pattern/title_pane.h"
#include "pages/effect_editor/effect_editor.h"
#include "pages/library/color_scheme_editor/color_scheme_editor.h"
#include "pages/library/effect_color_schemes.h"
#include "pages/library/effects.h"
#include "pages/library/library.h"
#include "widgets/code_editor/code_editor.h"
#include "widgets/kit/app_button.h"
#include "widgets/kit/tool_panel.h"
#include "widgets/kit/tool_panel_builder.h"
#include "widgets/navigation/app_tab_bar.h"
#include "widgets/navigation/app_tab_bar_view.h"
#include "widgets/navigation/tab_controller.h"

// An edit still waiting out its pause when the user leaves the editor: every way out delivers it
// first, so the alert's Save stores it, whatever the editor and the way out.
namespace glowmere::testing {
namespace {

using engine::ColorRole;
using engine::Effect;
using engine::EffectColorScheme;

constexpr int kLeavingPatience = 30000;
const QString kLeavingSource =
    QStringLiteral("function render(light, lightCount, time) {\n  return [0, 0, 0];\n}\n");

enum class Way { saveButton, tab, otherItem, windowClose };

// One Library tab's editor, as the table drives it.
struct EditedKind {
  const char* name;
  int tab;
  // Stores two records and answers their ids, the edited one first.
  std::function<std::vector<QString>(engine::LumenLibApiImpl&)> store;
  // The open editor, none while there is none.
  std::function<QWidget*(QWidget* page)> editorOf;
  std::function<bool(QWidget* editor)> dirty;
  // Makes an edit the editor reports only after its pause.
  std::function<void(QWidget* editor)> editSlowly;
  // Whether the stored record of `id` holds the edit made with `editSlowly`, `times` over.
  std::function<bool(engine::LumenLibApiImpl&, const QString& id, int times)> stored;
};

int occurrencesOf(const QString& text, const QString& part) {
  return static_cast<int>(text.count(part));
}

std::vector<EditedKind> editedKinds() {
  return {
      {"effect", 1,
       [](engine::LumenLibApiImpl& api) {
         std::vector<QString> ids;
         for (const char* name : {"Glow", "Fade"}) {
           const Effect effect =
               api.qxrootApiEffectEffectCreate().copyWith({.name = QString::fromUtf8(name),
                                                           .runtime = engine::EffectRuntime::javascript,
                                                           .source = kLeavingSource});
           EXPECT_FALSE(awaitVoid(api.qxrootApiEffectEffectWrite(effect)).failure);
           ids.push_back(effect.id());
         }
         return ids;
       },
       [](QWidget* page) -> QWidget* { return qobject_cast<Effects*>(page)->editor(); },
       [](QWidget* editor) { return qobject_cast<EffectEditor*>(editor)->editor().dirty(); },
       [](QWidget* editor) {
         CodeEditor* code = qobject_cast<EffectEditor*>(editor)->codeEditor();
         code->setFocus();
         code->SendScintilla(CodeEditor::SCI_DOCUMENTEND);
         QTest::keyClicks(code, QStringLiteral("//kept"));
       },
       [](engine::LumenLibApiImpl& api, const QString& id, int times) {
         const auto read = awaitTask(api.qxrootApiEffectEffectRead(id));
         return read.value && occurrencesOf(read.value->source(), QStringLiteral("//kept")) == times;
       }},
      {"colour scheme", 2,
       [](engine::LumenLibApiImpl& api) {
         std::vector<QString> ids;
         for (const char* name : {"Stage", "Club"}) {
           const EffectColorScheme scheme =
               api.qxrootApiEffectColorEffectColorSchemeCreate().copyWith({.name = QString::fromUtf8(name)});
           EXPECT_FALSE(awaitVoid(api.qxrootApiEffectColorEffectColorSchemeWrite(scheme)).failure);
           ids.push_back(scheme.id());
         }
         return ids;
       },
       [](QWidget* page) -> QWidget* { return qobject_cast<EffectColorSchemes*>(page)->editor(); },
       [](QWidget* editor) { return qobject_cast<ColorSchemeEditor*>(editor)->editor().dirty(); },
       [](QWidget* editor) {
         RgbColorEditor* row = qobject_cast<ColorSchemeEditor*>(editor)->rgbEditor(ColorRole::spot);
         QWidget* trigger = row->paneBuilder()->trigger();
         const auto shown = ToolPanel::of(trigger);
         if (!shown || !shown->isShown()) QTest::mouseClick(trigger, Qt::LeftButton, {}, QPoint(5, 5));
         ASSERT_TRUE(
             QTest::qWaitFor([row] { return row->panel() && row->panel()->isVisible(); }, kLeavingPatience));
         // Each edit turns the hue a step further.
         static double hue = 0;
         hue += 40;
         HueWheel* wheel = row->panel()->wheel();
         QTest::mouseClick(wheel, Qt::LeftButton, {}, wheel->pointOf(hue, 1).toPoint());
       },
       [](engine::LumenLibApiImpl& api, const QString& id, int) {
         const auto all = awaitTask(api.qxrootApiEffectColorEffectColorSchemeReadAll());
         if (!all.value) return false;
         const EffectColorScheme created = api.qxrootApiEffectColorEffectColorSchemeCreate();
         for (const EffectColorScheme& scheme : *all.value) {
           if (scheme.id() == id)
             return scheme.roles().at(ColorRole::spot) != created.roles().at(ColorRole::spot);
         }
         return false;
       }},
  };
}

class LeavingEditsTest : public LibraryStandIn {
 protected:
  // The page of the current tab once it has listed its records.
  QWidget* openTab(Library* library, int tab) {
    library->controller()->animateTo(tab);
    QWidget* page = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          page = library->tabView()->currentPage();
          auto* list = qobject_cast<LibraryListPage*>(page);
          return list && list->panel()->tiles().size() >= 2;
        },
        kLeavingPatience));
    return page;
  }
  static void tap(QWidget* page, const QString& id) {
    QTest::mouseClick(qobject_cast<LibraryListPage*>(page)->panel()->tile(id), Qt::LeftButton);
  }
  static AppButton* titleSave(QWidget* editor) {
    for (TitlePane* title : editor->findChildren<TitlePane*>()) return title->saveButton();
    return nullptr;
  }
  static void pressSaveInAlert() {
    ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() != nullptr; }, kLeavingPatience));
    AppButton* save = buttonLabelled(openDialog(), QStringLiteral("Save"));
    ASSERT_NE(save, nullptr);
    save->click();
  }
};

TEST_F(LeavingEditsTest, AnEditWaitingOutItsPauseIsStoredWhicheverWayTheUserLeaves) {
  struct Row {
    const char* name;
    Way way;
  };
  const Row ways[] = {
      {"the Save button", Way::saveButton},
      {"another tab", Way::tab},
      {"another item of the list", Way::otherItem},
      {"closing the window", Way::windowClose},
  };
  for (const EditedKind& kind : editedKinds()) {
    for (const Row& way : ways) {
      SCOPED_TRACE(std::string(kind.name) + ", left through " + way.name);
      const std::vector<QString> ids = kind.store(api());
      Library* library = mount(new Library(engine()));
      QWidget* page = openTab(library, kind.tab);
      ASSERT_NE(page, nullptr);
      tap(page, ids[0]);
      QWidget* editor = nullptr;
      ASSERT_TRUE(
          QTest::qWaitFor([&] { return (editor = kind.editorOf(page)) != nullptr; }, kLeavingPatience));
      // A first edit that has landed makes Save available; the second one still waits.
      kind.editSlowly(editor);
      ASSERT_TRUE(QTest::qWaitFor([&] { return kind.dirty(editor); }, kLeavingPatience));
      kind.editSlowly(editor);

      switch (way.way) {
        case Way::saveButton: {
          AppButton* save = titleSave(editor);
          ASSERT_NE(save, nullptr);
          QTest::mouseClick(save, Qt::LeftButton);
          break;
        }
        case Way::tab:
          library->tabBar()->selectTab(kind.tab == 0 ? 1 : 0);
          pressSaveInAlert();
          break;
        case Way::otherItem:
          tap(page, ids[1]);
          pressSaveInAlert();
          break;
        case Way::windowClose:
          harness_->closeWindow();
          pressSaveInAlert();
          ASSERT_TRUE(QTest::qWaitFor([this] { return !harness_->window()->isVisible(); }, kLeavingPatience));
          break;
      }
      EXPECT_TRUE(QTest::qWaitFor([&] { return kind.stored(api(), ids[0], 2); }, kLeavingPatience));
      closeDialogs();
      harness_.reset();
      settle();
    }
  }
}

}  // namespace
}  // namespace glowmere::testing
