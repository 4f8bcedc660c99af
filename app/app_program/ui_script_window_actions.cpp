#include "app_program/ui_script_window_actions.h"

#include <qcoro/qcorotask.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <iostream>
#include <optional>
#include <vector>

#include "app_program/ui_script_in_view.h"
#include "app_program/ui_script_press.h"
#include "app_program/ui_script_wait.h"
#include "bridge/lumen_lib.h"
#include "frame/app.h"
#include "kit/widgets/app_tooltip.h"
#include "kit/widgets/elided_label.h"

namespace glowmere {

namespace {

// Long enough for a sanitized build on a busy machine; a step that never comes fails well inside
// the test's own limit.
constexpr int kWindowActionLimitMs = 60000;
// Turns of the event loop, about 10 ms apart, a control must stay in one place before it is clicked.
constexpr int kSteadyTurns = 10;

void reportWindowActionFailure(const QString& line) {
  std::cerr << line.toStdString() << std::endl;
}

QString describeWindow(const QWidget* window) {
  if (window == nullptr) return QStringLiteral("no window");
  QString description = QString::fromLatin1(window->metaObject()->className());
  if (!window->windowTitle().isEmpty()) description += QStringLiteral(" \"%1\"").arg(window->windowTitle());
  return description;
}

// "main": the application's window; "dialog": the open modal dialog. Null while there is none.
QWidget* windowNamed(const QString& name, App& app) {
  if (name == QStringLiteral("main")) return app.window()->isVisible() ? app.window() : nullptr;
  if (name == QStringLiteral("dialog")) {
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr && modal->isVisible() ? modal : nullptr;
  }
  return nullptr;
}

// The texts a user reads on or beside `widget`, mnemonics left out.
std::vector<QString> shownTexts(const QWidget& widget) {
  std::vector<QString> texts;
  if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
    texts.push_back(QString(button->text()).remove(QLatin1Char('&')));
  }
  if (const auto* label = qobject_cast<const QLabel*>(&widget)) texts.push_back(label->text());
  if (const auto* label = qobject_cast<const ElidedLabel*>(&widget)) texts.push_back(label->text());
  if (const auto* field = qobject_cast<const QLineEdit*>(&widget)) texts.push_back(field->placeholderText());
  if (const auto* tooltip = qobject_cast<const AppTooltip*>(&widget)) texts.push_back(tooltip->message());
  if (!widget.toolTip().isEmpty()) texts.push_back(widget.toolTip());
  return texts;
}

bool showsControl(const QWidget& widget, const QString& control) {
  if (control.startsWith(QLatin1Char('#'))) return widget.objectName() == control.mid(1);
  const std::vector<QString> texts = shownTexts(widget);
  return std::find(texts.begin(), texts.end(), control) != texts.end();
}

// The first shown, enabled control of `window` that matches.
QWidget* findControl(QWidget* window, const QString& control) {
  if (window == nullptr) return nullptr;
  const QList<QWidget*> widgets = window->findChildren<QWidget*>();
  for (QWidget* widget : widgets) {
    if (widget->isVisible() && widget->isEnabled() && showsControl(*widget, control)) return widget;
  }
  return nullptr;
}

// The window and control an action names: "<window> <control>", the control being the rest.
struct ControlTarget {
  QString window;
  QString control;
};

std::optional<ControlTarget> parseTarget(const QString& arguments) {
  const qsizetype space = arguments.indexOf(QLatin1Char(' '));
  if (space <= 0 || space + 1 >= arguments.size()) return std::nullopt;
  return ControlTarget{arguments.left(space), arguments.mid(space + 1)};
}

QWidget* awaitControl(const ControlTarget& target, App& app, QWidget*& window) {
  QWidget* found = nullptr;
  const bool shown = waitUntil(
      [&] {
        window = windowNamed(target.window, app);
        found = findControl(window, target.control);
        return found != nullptr && window->windowHandle() != nullptr && window->windowHandle()->isExposed();
      },
      kWindowActionLimitMs);
  if (!shown) {
    reportWindowActionFailure(
        QStringLiteral("no control \"%1\" in the %2 window").arg(target.control, target.window));
    return nullptr;
  }
  return found;
}

// Runs xdotool with `arguments`: input through the X test extension, as a user's.
bool runXdotool(const QStringList& arguments) {
  const int status = QProcess::execute(QStringLiteral("xdotool"), arguments);
  if (status != 0) reportWindowActionFailure(QStringLiteral("xdotool failed with status %1").arg(status));
  return status == 0;
}

bool movePointerTo(QPoint point) {
  return runXdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(point.x()),
                     QString::number(point.y())});
}

// A press and release of the first button where the pointer is.
bool pressAndRelease() {
  return runXdotool({QStringLiteral("click"), QStringLiteral("1")});
}

// Scrolls every scroll area around `control` until the control is in view, as a user scrolls a page
// that the window is too small to show whole; the innermost area first.
void scrollIntoView(QWidget* control) {
  for (QWidget* above = control->parentWidget(); above != nullptr; above = above->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(above)) area->ensureWidgetVisible(control, 0, 0);
  }
}

// The control, brought into view once the page has stopped moving it: a page still laying itself
// out (a tutorial card that changed, a scroll bar that came or went) moves or replaces a control a
// moment after it shows, and a click aimed at its old place lands on whatever took it.
QWidget* awaitSteadyControl(const ControlTarget& target, App& app, QWidget*& window) {
  QPointer<QWidget> found;
  QRect last;
  int steadyTurns = 0;
  const bool steady = waitUntil(
      [&] {
        window = windowNamed(target.window, app);
        QWidget* now = findControl(window, target.control);
        if (now == nullptr || window->windowHandle() == nullptr || !window->windowHandle()->isExposed()) {
          found = nullptr;
          return false;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        scrollIntoView(now);
        const QRect place(now->mapToGlobal(QPoint(0, 0)), now->size());
        steadyTurns = now == found && place == last ? steadyTurns + 1 : 0;
        found = now;
        last = place;
        return steadyTurns >= kSteadyTurns;
      },
      kWindowActionLimitMs);
  if (!steady) {
    reportWindowActionFailure(
        found ? QStringLiteral("\"%1\" never stayed in one place").arg(target.control)
              : QStringLiteral("no control \"%1\" in the %2 window").arg(target.control, target.window));
    return nullptr;
  }
  return found;
}

// Where the control is now, once every pending event (a layout, an engine answer that changes the
// page) has been handled, and what lies there.
struct Aim {
  QPoint point;
  const QWidget* topLevel = nullptr;
  const QWidget* reached = nullptr;
};

Aim aimAt(const QWidget& control) {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  Aim aim;
  aim.point = control.mapToGlobal(control.rect().center());
  aim.topLevel = QApplication::topLevelAt(aim.point);
  aim.reached = QApplication::widgetAt(aim.point);
  return aim;
}

// Rests the pointer on the control: aims at its current place, moves the pointer there, and aims
// again until the pointer lies on the control itself or its child in its own window. A layout that
// changes after the control stood still, or a move that changes the page under the pointer, only
// leads to another aim.
bool pointAtControl(const ControlTarget& target, QWidget* control, QWidget* window) {
  const QPointer<QWidget> aimed(control);
  Aim aim;
  bool moved = true;
  const bool resting = waitUntil(
      [&] {
        if (!aimed) return false;
        aim = aimAt(*aimed);
        if (aim.topLevel != window || (aim.reached != aimed && !aimed->isAncestorOf(aim.reached))) {
          return false;
        }
        if (QCursor::pos() == aim.point) return true;
        // A failed move ends the aim: xdotool said why.
        moved = movePointerTo(aim.point);
        return !moved;
      },
      kWindowActionLimitMs);
  if (!moved) return false;
  if (resting) return true;
  if (!aimed) {
    reportWindowActionFailure(QStringLiteral("\"%1\" was gone before the press").arg(target.control));
  } else if (aim.topLevel != window) {
    reportWindowActionFailure(QStringLiteral("\"%1\" of the %2 lies under %3")
                                  .arg(target.control, describeWindow(window), describeWindow(aim.topLevel)));
  } else {
    reportWindowActionFailure(
        QStringLiteral("\"%1\" lies under %2").arg(target.control, describeCover(aim.reached)));
  }
  return false;
}

// A press that misses the control (the page laid itself out again after the aim) clicks nothing and
// leads to another aim.
bool clickControl(const ControlTarget& target, App& app) {
  const auto aim = [&]() -> QWidget* {
    QWidget* window = nullptr;
    QWidget* control = awaitSteadyControl(target, app, window);
    return control != nullptr && pointAtControl(target, control, window) ? control : nullptr;
  };
  return pressAimedControl(target.control, aim, pressAndRelease, kWindowActionLimitMs);
}

// The control whole in view as the page shows it, without scrolling for it, and staying so while
// the page lays itself out (a card that changed, a strip that grew): a glimpse between two layouts
// is not in view.
bool awaitInView(const ControlTarget& target, App& app) {
  QString hidden = QStringLiteral("it is not shown");
  int steadyTurns = 0;
  const bool inView = waitUntil(
      [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QWidget* control = findControl(windowNamed(target.window, app), target.control);
        const std::optional<QString> part =
            control == nullptr ? std::optional(QStringLiteral("it is not shown")) : hiddenPartOf(*control);
        hidden = part.value_or(QString());
        steadyTurns = part ? 0 : steadyTurns + 1;
        return steadyTurns >= kSteadyTurns;
      },
      kWindowActionLimitMs);
  if (!inView)
    reportWindowActionFailure(QStringLiteral("\"%1\" is out of view: %2").arg(target.control, hidden));
  return inView;
}

bool typeText(const ControlTarget& target, App& app) {
  QWidget* focused = nullptr;
  const bool inWindow = waitUntil(
      [&] {
        QWidget* window = windowNamed(target.window, app);
        focused = QApplication::focusWidget();
        return window != nullptr && focused != nullptr && focused->window() == window;
      },
      kWindowActionLimitMs);
  if (!inWindow) {
    reportWindowActionFailure(
        QStringLiteral("the keyboard focus is not in the %1 window").arg(target.window));
    return false;
  }
  QTest::keyClicks(focused, target.control);
  return true;
}

bool saveScreen(const QString& file) {
  QCoreApplication::processEvents();
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr && screen->grabWindow(0).save(file, "PNG");
}

// Every stored scene as "scene <name> fixtures <n> mixes <n> active|inactive".
QCoro::Task<void> printStoredScenes(engine::SceneApi& scenes) {
  const std::optional<std::int64_t> activeId = co_await scenes.qxrootApiSceneSceneActiveSceneId();
  for (const engine::SceneItem& item : co_await scenes.qxrootApiSceneSceneList()) {
    const engine::Scene scene = co_await scenes.qxrootApiSceneSceneRead(item.id);
    std::cout << QStringLiteral("scene %1 fixtures %2 mixes %3 %4")
                     .arg(scene.name())
                     .arg(scene.fixtures().size())
                     .arg(scene.effectMixes().size())
                     .arg(activeId == item.id ? QStringLiteral("active") : QStringLiteral("inactive"))
                     .toStdString()
              << std::endl;
  }
}

// "<width>x<height>": the main window made that size through the window system, as a user drags
// its edges; done once the window has it.
bool resizeWindow(const QString& size, App& app) {
  const QStringList lengths = size.split(QLatin1Char('x'));
  bool wide = false;
  bool high = false;
  const QSize wanted(lengths.value(0).toInt(&wide), lengths.value(1).toInt(&high));
  if (lengths.size() != 2 || !wide || !high) {
    reportWindowActionFailure(QStringLiteral("\"%1\" is no window size").arg(size));
    return false;
  }
  QWidget* window = app.window();
  window->resize(wanted);
  if (!waitUntil([&] { return window->size() == wanted; }, kWindowActionLimitMs)) {
    reportWindowActionFailure(QStringLiteral("the window stayed %1x%2 instead of %3")
                                  .arg(window->width())
                                  .arg(window->height())
                                  .arg(size));
    return false;
  }
  return true;
}

}  // namespace

std::optional<bool> runWindowAction(const QString& action, App& app) {
  const qsizetype space = action.indexOf(QLatin1Char(' '));
  const QString verb = space < 0 ? action : action.left(space);
  const QString arguments = space < 0 ? QString() : action.mid(space + 1);
  if (verb == QStringLiteral("screenshot")) return !arguments.isEmpty() && saveScreen(arguments);
  if (verb == QStringLiteral("resize-window")) return resizeWindow(arguments, app);
  if (verb == QStringLiteral("print-scenes")) {
    return finish(printStoredScenes(engine::LumenLib::instance().api()), kWindowActionLimitMs);
  }
  if (verb != QStringLiteral("await-text") && verb != QStringLiteral("await-in-view") &&
      verb != QStringLiteral("click") && verb != QStringLiteral("type")) {
    return std::nullopt;
  }
  const std::optional<ControlTarget> target = parseTarget(arguments);
  if (!target) return false;
  if (verb == QStringLiteral("click")) return clickControl(*target, app);
  if (verb == QStringLiteral("type")) return typeText(*target, app);
  if (verb == QStringLiteral("await-in-view")) return awaitInView(*target, app);
  QWidget* window = nullptr;
  return awaitControl(*target, app, window) != nullptr;
}

}  // namespace glowmere
