#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editors/color_panel.h"
#include "editors/hex_color_field.h"
#include "editors/hue_wheel.h"
#include "editors/rgb_color_editor.h"
#include "kit/code_editor/code_editor.h"
#include "kit/navigation/app_rail.h"
#include "kit/navigation/app_tab_bar.h"
#include "kit/navigation/app_tab_bar_view.h"
#include "kit/navigation/tab_controller.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/tool_panel.h"
#include "kit/widgets/tool_panel_builder.h"
#include "library_stand_in.h"
#include "pages/editing_pattern/title_pane.h"
#include "pages/effect_editor/effect_editor.h"
#include "pages/library/effect_color_schemes.h"
#include "pages/library/effects.h"
#include "pages/library/library.h"
#include "pages/library_editors/color_scheme_editor.h"
#include "pages/scene_editor/color_scheme_pane.h"
#include "pages/scene_editor/scene_editor.h"
#include "pages/scenes/scene_list.h"
#include "pages/scenes/scene_row.h"
#include "pages/scenes/scenes_page.h"

// An edit still waiting out its pause when the user leaves the editor: every way out delivers it
// first, so the alert's Save stores it, whatever the editor and the way out. The pages sit beside
// the rail as on the home page: Scenes first, then the Library.
namespace glowmere::testing {
namespace {

using engine::ColorRole;
using engine::Effect;
using engine::EffectColorScheme;

constexpr int kLeavingPatience = 30000;
constexpr int kScenesDestination = 0;
constexpr int kLibraryDestination = 1;
const QString kLeavingSource =
    QStringLiteral("function render(light, lightCount, time) {\n  return [0, 0, 0];\n}\n");

enum class Way { saveButton, tab, otherItem, rail, windowClose };

// One editor, as the table drives it.
struct EditedKind {
  const char* name;
  int destination;
  // The Library tab that lists the records; none on the Scenes page.
  std::optional<int> tab;
  // Stores two records and answers their ids, the edited one first.
  std::function<std::vector<QString>(engine::LumenLibApiImpl&)> store;
  // Opens a record from the page that lists it.
  std::function<void(QWidget* list, const QString& id)> pick;
  // The open editor, none while there is none.
  std::function<QWidget*(QWidget* list)> editorOf;
  std::function<bool(QWidget* editor)> dirty;
  // Makes an edit the editor reports only after its pause; each `step` a different one.
  std::function<void(QWidget* editor, int step)> editSlowly;
  // What the editor shows of the edited field, and what the engine stored of it for `id`.
  std::function<QString(QWidget* editor)> shown;
  std::function<QString(engine::LumenLibApiImpl&, const QString& id)> stored;
};

QString hexOf(const engine::RgbColor& color) {
  return QStringLiteral("%1%2%3")
      .arg(color.r, 2, 16, QLatin1Char('0'))
      .arg(color.g, 2, 16, QLatin1Char('0'))
      .arg(color.b, 2, 16, QLatin1Char('0'));
}

// Turns the hue of a colour row in its pane, to one of two hues far apart.
void turnHueOf(RgbColorEditor* row, int step) {
  QWidget* trigger = row->paneBuilder()->trigger();
  const auto shown = ToolPanel::of(trigger);
  if (!shown || !shown->isShown()) QTest::mouseClick(trigger, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(QTest::qWaitFor([row] { return row->panel() && row->panel()->isVisible(); }, kLeavingPatience));
  HueWheel* wheel = row->panel()->wheel();
  QTest::mouseClick(wheel, Qt::LeftButton, {}, wheel->pointOf(step % 2 == 0 ? 60 : 200, 1).toPoint());
}

void tapTile(QWidget* list, const QString& id) {
  QTest::mouseClick(qobject_cast<LibraryListPage*>(list)->panel()->tile(id), Qt::LeftButton);
}

// A click on the scene's row beside its buttons, where the name is.
void clickSceneRow(QWidget* list, const QString& id) {
  SceneRow* row = qobject_cast<ScenesPage*>(list)->sceneList()->row(id.toLongLong());
  ASSERT_NE(row, nullptr);
  const QPoint onName(row->width() / 2, row->height() / 2);
  QTest::mousePress(row, Qt::LeftButton, {}, onName);
  QTest::mouseRelease(row, Qt::LeftButton, {}, onName);
}

// The spot colour's row of an editor with colour rows, none for another editor.
RgbColorEditor* spotRow(QWidget* editor) {
  if (auto* scheme = qobject_cast<ColorSchemeEditor*>(editor)) return scheme->rgbEditor(ColorRole::spot);
  auto* scene = qobject_cast<SceneEditor*>(editor);
  if (!scene) return nullptr;
  ColorSchemePane* pane = scene->colorSchemePane();
  if (pane->collapsed()) pane->toggleCollapsed();
  return pane->rgbEditor(ColorRole::spot);
}

QString recordIdOf(QWidget* editor) {
  if (auto* scheme = qobject_cast<ColorSchemeEditor*>(editor)) return scheme->colorScheme().id();
  if (auto* scene = qobject_cast<SceneEditor*>(editor)) return QString::number(scene->scene().id());
  return {};
}

std::vector<EditedKind> editedKinds() {
  return {
      {"effect", kLibraryDestination, 1,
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
       tapTile, [](QWidget* list) -> QWidget* { return qobject_cast<Effects*>(list)->editor(); },
       [](QWidget* editor) { return qobject_cast<EffectEditor*>(editor)->editor().dirty(); },
       [](QWidget* editor, int step) {
         CodeEditor* code = qobject_cast<EffectEditor*>(editor)->codeEditor();
         code->setFocus();
         code->SendScintilla(CodeEditor::SCI_DOCUMENTEND);
         QTest::keyClicks(code, QStringLiteral("//kept%1").arg(step));
       },
       [](QWidget* editor) { return qobject_cast<EffectEditor*>(editor)->codeEditor()->wholeText(); },
       [](engine::LumenLibApiImpl& api, const QString& id) {
         const auto read = awaitTask(api.qxrootApiEffectEffectRead(id));
         return read.value ? read.value->source() : QString();
       }},
      {"colour scheme", kLibraryDestination, 2,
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
       tapTile, [](QWidget* list) -> QWidget* { return qobject_cast<EffectColorSchemes*>(list)->editor(); },
       [](QWidget* editor) { return qobject_cast<ColorSchemeEditor*>(editor)->editor().dirty(); },
       [](QWidget* editor, int step) {
         turnHueOf(qobject_cast<ColorSchemeEditor*>(editor)->rgbEditor(ColorRole::spot), step);
       },
       [](QWidget* editor) {
         return hexOf(qobject_cast<ColorSchemeEditor*>(editor)->rgbEditor(ColorRole::spot)->color());
       },
       [](engine::LumenLibApiImpl& api, const QString& id) {
         const auto all = awaitTask(api.qxrootApiEffectColorEffectColorSchemeReadAll());
         if (!all.value) return QString();
         for (const EffectColorScheme& scheme : *all.value) {
           if (scheme.id() == id) return hexOf(scheme.roles().at(ColorRole::spot));
         }
         return QString();
       }},
      {"scene", kScenesDestination, std::nullopt,
       [](engine::LumenLibApiImpl& api) {
         std::vector<QString> ids;
         const EffectColorScheme scheme = api.qxrootApiEffectColorEffectColorSchemeCreate();
         for (const char* name : {"Stage", "Club"}) {
           const auto created = awaitTask(api.qxrootApiSceneSceneCreate(QString::fromUtf8(name), scheme));
           EXPECT_TRUE(created.value);
           if (!created.value) continue;
           EXPECT_FALSE(awaitVoid(api.qxrootApiSceneSceneWrite(*created.value)).failure);
           ids.push_back(QString::number(created.value->id()));
         }
         return ids;
       },
       clickSceneRow,
       [](QWidget* list) -> QWidget* { return qobject_cast<ScenesPage*>(list)->sceneEditor(); },
       [](QWidget* editor) { return qobject_cast<SceneEditor*>(editor)->editor().dirty(); },
       [](QWidget* editor, int step) {
         ColorSchemePane* pane = qobject_cast<SceneEditor*>(editor)->colorSchemePane();
         if (pane->collapsed()) pane->toggleCollapsed();
         turnHueOf(pane->rgbEditor(ColorRole::spot), step);
       },
       [](QWidget* editor) {
         return hexOf(
             qobject_cast<SceneEditor*>(editor)->colorSchemePane()->rgbEditor(ColorRole::spot)->color());
       },
       [](engine::LumenLibApiImpl& api, const QString& id) {
         const auto read = awaitTask(api.qxrootApiSceneSceneRead(id.toLongLong()));
         return read.value ? hexOf(read.value->colorScheme().roles().at(ColorRole::spot)) : QString();
       }},
  };
}

class LeavingEditsTest : public LibraryStandIn {
 protected:
  // The Scenes page and the Library beside the rail, as the home page has them.
  AppRail* mountRail() {
    std::vector<AppRailItem> items{
        {QStringLiteral("scenes"), [] { return new QWidget; },
         [](const AppLocalizations& l10n) { return l10n.scene(2); },
         [this] {
           return new ScenesPage({api(), api(), api(), api(), api(), api(), api(), api()});
         }},
        {std::nullopt, [] { return new QWidget; },
         [](const AppLocalizations& l10n) { return l10n.library(); },
         [this] { return new Library(engine()); }},
    };
    return mount(new AppRail({std::move(items), 82, nullptr}));
  }
  // Clicks the rail's destination, as the user leaves a page.
  static void clickDestination(AppRail* rail, int index) {
    const QList<QWidget*> destinations =
        rail->topPage()->findChildren<QWidget*>(QStringLiteral("railDestination"));
    ASSERT_GT(destinations.size(), index);
    QTest::mouseClick(destinations.at(index), Qt::LeftButton);
  }
  // The page that lists the kind's records once it lists both.
  QWidget* openList(AppRail* rail, const EditedKind& kind) {
    if (rail->selectedIndex() != kind.destination) {
      clickDestination(rail, kind.destination);
      EXPECT_TRUE(
          QTest::qWaitFor([&] { return rail->selectedIndex() == kind.destination; }, kLeavingPatience));
    }
    if (!kind.tab) {
      auto* scenes = rail->topPage()->findChild<ScenesPage*>();
      EXPECT_TRUE(QTest::qWaitFor(
          [&] { return scenes && scenes->controller().loaded() && scenes->sceneList()->rows().size() >= 2; },
          kLeavingPatience));
      return scenes;
    }
    auto* library = rail->topPage()->findChild<Library*>();
    if (!library) return nullptr;
    library->controller()->animateTo(*kind.tab);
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
  // The kind's two stored records, the first open in its editor beside the rail.
  struct Opened {
    std::vector<QString> ids;
    AppRail* rail = nullptr;
    QWidget* list = nullptr;
    // None when the editor did not open (the failure is added).
    QWidget* editor = nullptr;
  };
  Opened openFirst(const EditedKind& kind, std::vector<QString> ids) {
    Opened opened{std::move(ids)};
    if (opened.ids.size() != 2U) {
      ADD_FAILURE() << "stored " << opened.ids.size() << " records";
      return opened;
    }
    opened.rail = mountRail();
    opened.list = openList(opened.rail, kind);
    if (!opened.list) {
      ADD_FAILURE() << "the list did not open";
      return opened;
    }
    kind.pick(opened.list, opened.ids[0]);
    if (!QTest::qWaitFor([&] { return (opened.editor = kind.editorOf(opened.list)) != nullptr; },
                         kLeavingPatience)) {
      ADD_FAILURE() << "the editor did not open";
    }
    return opened;
  }
  static AppButton* titleSave(QWidget* editor) {
    for (TitlePane* title : editor->findChildren<TitlePane*>()) return title->saveButton();
    return nullptr;
  }
  static AppButton* titleUndo(QWidget* editor) {
    for (TitlePane* title : editor->findChildren<TitlePane*>()) return title->undoButton();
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
      {"the Save button", Way::saveButton},         {"another tab", Way::tab},
      {"another item of the list", Way::otherItem}, {"the rail", Way::rail},
      {"closing the window", Way::windowClose},
  };
  for (const EditedKind& kind : editedKinds()) {
    for (const Row& way : ways) {
      if (way.way == Way::tab && !kind.tab) continue;
      SCOPED_TRACE(std::string(kind.name) + ", left through " + way.name);
      const Opened opened = openFirst(kind, kind.store(api()));
      ASSERT_NE(opened.editor, nullptr);
      const std::vector<QString>& ids = opened.ids;
      AppRail* rail = opened.rail;
      QWidget* list = opened.list;
      QWidget* editor = opened.editor;
      // A first edit that has landed makes Save available; the second one still waits.
      kind.editSlowly(editor, 0);
      ASSERT_TRUE(QTest::qWaitFor([&] { return kind.dirty(editor); }, kLeavingPatience));
      kind.editSlowly(editor, 1);
      const QString edited = kind.shown(editor);

      switch (way.way) {
        case Way::saveButton: {
          AppButton* save = titleSave(editor);
          ASSERT_NE(save, nullptr);
          QTest::mouseClick(save, Qt::LeftButton);
          break;
        }
        case Way::tab:
          rail->topPage()->findChild<Library*>()->tabBar()->selectTab(*kind.tab == 0 ? 1 : 0);
          pressSaveInAlert();
          break;
        case Way::otherItem:
          kind.pick(list, ids[1]);
          pressSaveInAlert();
          break;
        case Way::rail: {
          const int other = kind.destination == kScenesDestination ? kLibraryDestination : kScenesDestination;
          clickDestination(rail, other);
          pressSaveInAlert();
          ASSERT_TRUE(QTest::qWaitFor([&] { return rail->selectedIndex() == other; }, kLeavingPatience));
          break;
        }
        case Way::windowClose:
          harness_->closeWindow();
          pressSaveInAlert();
          ASSERT_TRUE(QTest::qWaitFor([this] { return !harness_->window()->isVisible(); }, kLeavingPatience));
          break;
      }
      EXPECT_TRUE(QTest::qWaitFor([&] { return kind.stored(api(), ids[0]) == edited; }, kLeavingPatience))
          << "stored " << kind.stored(api(), ids[0]).toStdString() << ", edited " << edited.toStdString();
      closeDialogs();
      harness_.reset();
      settle();
    }
  }
}

// Clicking into a colour's hex field and leaving it with the colour it shows, untouched or typed
// back, is no edit, in a freshly opened editor and right after a colour edit was saved: Save stays
// off, Undo stays as it was (off in the fresh editor), and every way out of the field and the editor
// goes on without asking.
TEST_F(LeavingEditsTest, AHexFieldLeftWithItsOwnColourIsNoEdit) {
  enum class FieldExit { enter, clickOutside, tab, rail, otherItem };
  struct Row {
    const char* name;
    FieldExit exit;
  };
  const Row exits[] = {
      {"Enter", FieldExit::enter},
      {"a click outside", FieldExit::clickOutside},
      {"another tab", FieldExit::tab},
      {"the rail", FieldExit::rail},
      {"another item of the list", FieldExit::otherItem},
  };
  const std::pair<const char*, bool> typings[] = {{"untouched", false}, {"typed back", true}};
  // Straight after opening, and right after a colour edit was saved.
  const std::pair<const char*, bool> befores[] = {{"opened", false}, {"saved", true}};
  for (const EditedKind& kind : editedKinds()) {
    if (std::string(kind.name) == "effect") continue;
    // Every row opens the same records; each row that saves first turns the hue the other way.
    const std::vector<QString> stored = kind.store(api());
    int saves = 0;
    for (const Row& exit : exits) {
      for (const auto& [typingName, typeBack] : typings) {
        for (const auto& [beforeName, savedFirst] : befores) {
          if (exit.exit == FieldExit::tab && !kind.tab) continue;
          SCOPED_TRACE(std::string(kind.name) + ", " + beforeName + ", " + typingName + ", left through " +
                       exit.name);
          const Opened opened = openFirst(kind, stored);
          ASSERT_NE(opened.editor, nullptr);
          QWidget* editor = opened.editor;
          QWidget* window = harness_->window();
          window->activateWindow();
          ASSERT_TRUE(QTest::qWaitForWindowActive(window));
          if (savedFirst) {
            kind.editSlowly(editor, saves++);
            ASSERT_TRUE(QTest::qWaitFor([&] { return kind.dirty(editor); }, kLeavingPatience));
            const QString edited = kind.shown(editor);
            QTest::mouseClick(titleSave(editor), Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return !kind.dirty(editor) && kind.stored(api(), opened.ids[0]) == edited; },
                kLeavingPatience));
          }
          RgbColorEditor* row = spotRow(editor);
          ASSERT_NE(row, nullptr);
          // The colour's pane closed, as a click beside it closes it.
          if (const auto pane = ToolPanel::of(row->paneBuilder()->trigger()); pane && pane->isShown())
            pane->hide();
          HexColorField* hex = row->hexField();
          ASSERT_NE(hex, nullptr);
          auto* line = static_cast<QLineEdit*>(hex->box()->field());
          ASSERT_TRUE(QTest::qWaitFor([&] { return line->isVisible(); }, kLeavingPatience));
          const QString shown = line->text();
          // Undo goes back through the edits made since the editor opened, saved ones included.
          const bool undoable = titleUndo(editor)->isEnabled();
          EXPECT_EQ(undoable, savedFirst);
          QTest::mouseClick(line, Qt::LeftButton, {}, line->rect().center());
          ASSERT_TRUE(QTest::qWaitFor([&] { return line->hasFocus() && line->selectedText() == shown; },
                                      kLeavingPatience));
          if (typeBack) QTest::keyClicks(line, shown);

          const int otherDestination =
              kind.destination == kScenesDestination ? kLibraryDestination : kScenesDestination;
          // Done once the way out has led where it leads, or once an alert stands in its way.
          std::function<bool()> leftOrAsked;
          switch (exit.exit) {
            case FieldExit::enter:
            case FieldExit::clickOutside:
              if (exit.exit == FieldExit::enter) {
                QTest::keyClick(line, Qt::Key_Return);
              } else {
                QTest::mouseClick(titleSave(editor)->parentWidget(), Qt::LeftButton, {}, QPoint(2, 2));
                ASSERT_TRUE(QTest::qWaitFor([&] { return !line->hasFocus(); }, kLeavingPatience));
              }
              PendingReports::nearest(hex)->flushAll();
              EXPECT_FALSE(kind.dirty(editor));
              EXPECT_FALSE(titleSave(editor)->isEnabled());
              EXPECT_EQ(titleUndo(editor)->isEnabled(), undoable);
              EXPECT_EQ(shown, line->text());
              clickDestination(opened.rail, otherDestination);
              leftOrAsked = [&] { return opened.rail->selectedIndex() == otherDestination || openDialog(); };
              break;
            case FieldExit::tab: {
              Library* library = opened.rail->topPage()->findChild<Library*>();
              library->tabBar()->selectTab(*kind.tab == 0 ? 1 : 0);
              leftOrAsked = [&, library] {
                return library->tabView()->currentPage() != opened.list || openDialog();
              };
              break;
            }
            case FieldExit::rail:
              clickDestination(opened.rail, otherDestination);
              leftOrAsked = [&] { return opened.rail->selectedIndex() == otherDestination || openDialog(); };
              break;
            case FieldExit::otherItem:
              kind.pick(opened.list, opened.ids[1]);
              leftOrAsked = [&] {
                QWidget* open = kind.editorOf(opened.list);
                return (open && recordIdOf(open) == opened.ids[1]) || openDialog();
              };
              break;
          }
          ASSERT_TRUE(QTest::qWaitFor(leftOrAsked, kLeavingPatience));
          EXPECT_EQ(openDialog(), nullptr);
          closeDialogs();
          harness_.reset();
          settle();
        }
      }
    }
  }
}

}  // namespace
}  // namespace glowmere::testing
