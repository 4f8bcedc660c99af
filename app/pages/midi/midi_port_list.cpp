/*
 * Shows the MIDI ports from one stored Params. The constructor, setParams and a locale change all
 * end in rebuild, which makes the header and every row afresh from params_.
 */
#include "pages/midi/midi_port_list.h"

#include <QEvent>

#include "kit/l10n/app_localizations.h"
#include "kit/widgets/app_pulldown_button.h"

namespace glowmere {

MidiPortList::MidiPortList(QWidget* parent) : TabListColumn(parent) {
  // The list lives in a split view area that the user resizes.
  setMinimumWidth(0);
  setMaximumWidth(QWIDGETSIZE_MAX);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  rebuild();
}

void MidiPortList::setParams(Params params) {
  params_ = std::move(params);
  rebuild();
}

void MidiPortList::changeEvent(QEvent* event) {
  TabListColumn::changeEvent(event);
  if (event->type() == QEvent::LocaleChange) rebuild();
}

void MidiPortList::rebuild() {
  const AppLocalizations& texts = AppLocalizations::of(*this);
  setHeader(texts.midiPortNoun(2), params_.onAdd, false);
  std::vector<Row> rows;
  for (const engine::MidiPortId& port : params_.ports) {
    // The handlers hold their own copies of the callback and the port, so they do not depend on
    // params_, which setParams replaces. An unset callback makes the tap do nothing.
    auto* menu = new AppPulldownButton({{texts.deleteLabel(), [onDelete = params_.onDelete, port] {
                                           if (onDelete) onDelete(port);
                                         }}});
    // A row is identified by the port's name, while the selection compares the whole port id; with
    // nothing selected no row matches.
    rows.push_back({.id = port.name,
                    .title = port.name,
                    .subtitle = {},
                    .onTap =
                        [onSelect = params_.onSelect, port] {
                          if (onSelect) onSelect(port);
                        },
                    .selected = params_.selected == port,
                    .trailing = menu});
  }
  setRows(rows);
}

}  // namespace glowmere
