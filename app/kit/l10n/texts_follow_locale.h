#pragma once

#include <QString>
#include <QWidget>

#include <functional>

#include "kit/l10n/app_localizations.h"

namespace glowmere {

// A text a caller hands to a widget as the way to read it from a catalogue, so the widget shows it
// again in the new language when the locale changes.
using CatalogueText = std::function<QString(const AppLocalizations&)>;

// Runs `showTexts` each time `widget` learns that its locale changed: the catalogue holder tells
// every widget below it, and every dialog shown over them, when the language is switched, and a
// widget built apart learns its holder's locale when it is mounted. `showTexts` reads the
// widget's texts from the catalogue again. The watch goes with the widget.
void textsFollowLocale(QWidget* widget, std::function<void()> showTexts);

}  // namespace glowmere
