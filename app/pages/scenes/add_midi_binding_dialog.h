#pragma once

#include <QLabel>
#include <QWidget>

#include "bridge/api/midi.h"
#include "bridge/api/midi_api.h"
#include "bridge/api/scene_api.h"
#include "pages/scenes/midi_binding_dialog_model.h"

namespace glowmere {

class AppButton;
class AppDialog;

// The engine interfaces the binding dialog takes.
struct MidiBindingEngine {
  engine::MidiApi& midi;
  engine::SceneApi& scenes;
};

// Binds the next button pressed on a MIDI controller to an action: shows the port, channel and
// note of the last event, warns when that event is already bound, and stores the binding on Add.
class AddMidiBindingDialog : public QWidget {
  Q_OBJECT

 public:
  AddMidiBindingDialog(MidiBindingEngine engine, engine::MidiAction action, QWidget* parent = nullptr);

  MidiBindingDialogModel& model() { return *model_; }
  // The lines of the message as shown, the replace warning last.
  QString messageText() const;
  AppButton* addButton() const { return add_; }

 private:
  void rebuild();
  QCoro::Task<> addAndClose();

  MidiBindingDialogModel* model_;
  QLabel* event_;
  QLabel* replace_;
  AppButton* add_;
};

// Shows the dialog, 400 by 400, and returns at once; it listens to the MIDI events until it closes.
AppDialog* showAddMidiBindingDialog(engine::MidiAction action, QWidget* parent, MidiBindingEngine engine);

}  // namespace glowmere
