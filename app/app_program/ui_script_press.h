#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace glowmere {

// Test builds only: what a press at a point reaches, as a script's failure names it: the widget's
// class and the nearest object name around it.
QString describeCover(const QWidget* cover);

// Test builds only: a press of a control that never clicks anything else. `aim` rests the pointer on
// the control and answers it (null once it failed and said why); `press` sends a press and release of
// the first button where the pointer rests, through the window system. When the press reaches a
// widget other than the control or its child (the page laid itself out again between the aim and the
// press), that press and its release are swallowed and the control is aimed at again. False, with the
// reason on stderr, once `limitMs` passed without a press on the control.
bool pressAimedControl(const QString& name, const std::function<QWidget*()>& aim,
                       const std::function<bool()>& press, int limitMs);

}  // namespace glowmere
