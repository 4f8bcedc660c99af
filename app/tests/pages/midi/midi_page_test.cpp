/*
 * Checks the MIDI page and its add-ports dialog against an engine whose ports, connections,
 * bindings and scenes are arranged through MidiTest. A test prepares the engine, opens the widget
 * in the fixture's host and then polls with qWaitFor, because the widgets fill from coroutines.
 * The dialog tests place a counting wrapper between the dialog and the engine and move a test
 * clock by hand, so a refresh tick comes only when a test asks for it. The merge rule for checked
 * ports is also tested directly, without a window.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <functional>
#include <optional>

#include "bridge/api/midi_api.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_checkbox.h"
#include "kit/widgets/app_icon_button.h"
#include "kit/widgets/plain_text_support.h"
#include "pages/midi/add_midi_ports_dialog.h"
#include "pages/midi/midi_page.h"
#include "pages/midi/midi_port_bindings.h"
#include "pages/midi/midi_port_list.h"
#include "pages/midi/midi_test_support.h"
#include "pages/scenes/grooved_splitter.h"

namespace glowmere::testing {
namespace {

using engine::MidiPortId;

std::vector<QString> names(const std::vector<MidiPortId>& ports) {
  std::vector<QString> result;
  for (const MidiPortId& port : ports) result.push_back(port.name);
  return result;
}

// The texts of the binding rows, in order.
QStringList bindingTexts(MidiPage& page) {
  // Rows are recognised by their English prefixes, so the helper works only while the page is
  // shown in English. A binding gives two entries, for example "Channel 1 Note 36" followed by
  // "Scene Intro".
  QStringList texts;
  for (QLabel* label : page.portBindings()->findChildren<QLabel*>()) {
    // isVisibleTo asks whether the label would show if the panel did, which leaves out hidden
    // labels without depending on the state of the window itself.
    if (label->isVisibleTo(page.portBindings()) && label->text().startsWith(QStringLiteral("Channel ")))
      texts << label->text();
    if (label->isVisibleTo(page.portBindings()) && label->text().startsWith(QStringLiteral("Scene ")))
      texts << label->text();
  }
  return texts;
}

// Polls until a dialog is on screen and returns null on timeout, so callers assert on the result
// before using it. The dialog's content is searched for below each top-level widget, because
// findChild looks at descendants and not at the widget it is called on.
AddMidiPortsDialog* openDialog() {
  AddMidiPortsDialog* dialog = nullptr;
  const bool found = QTest::qWaitFor(
      [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
          if (auto* found = top->findChild<AddMidiPortsDialog*>(); found && found->isVisible())
            dialog = found;
        }
        return dialog != nullptr;
      },
      kWaitMs);
  return found ? dialog : nullptr;
}

class MidiPageTest : public MidiTest {
 protected:
  // Tests that need ports or bindings arrange them before this call, so that the page's first
  // reads find them.
  MidiPage* open() {
    auto* page = new MidiPage(midiEngine());
    host(page);
    return page;
  }
};

TEST_F(MidiPageTest, TheSplitViewHasItsTwoNamedAreas) {
  MidiPage* page = open();
  ASSERT_EQ(page->splitter()->count(), 2);
  EXPECT_EQ(page->splitter()->widget(0)->objectName(), "portList");
  EXPECT_EQ(page->splitter()->widget(1)->objectName(), "portBindings");
  EXPECT_EQ(page->splitter()->widget(0)->minimumWidth(), 150);
  EXPECT_EQ(page->splitter()->widget(1)->minimumWidth(), 150);
}

TEST_F(MidiPageTest, ConnectingTheFirstPortSelectsItAndDisconnectingTheLastClearsTheSelection) {
  replaceAvailablePorts({"Pad", "Keys"});
  MidiPage* page = open();
  // Without this wait the empty selection below would prove nothing: it also holds before the page
  // has read the connected ports.
  ASSERT_TRUE(waitForCalls("midi__midi_port_id_connected"));
  EXPECT_EQ(page->selectedPort(), std::nullopt);
  EXPECT_TRUE(bindingTexts(*page).isEmpty());

  QTest::mouseClick(page->portList()->addButton(), Qt::LeftButton);
  AddMidiPortsDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  // Neither port is connected, so both are offered once the dialog's own read is answered.
  // Checking a port has to wait for that.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->newMidiPorts().size() == 2; }, kWaitMs));
  EXPECT_FALSE(dialog->addEnabled());
  dialog->setChecked(midiPort("Pad"), true);
  ASSERT_TRUE(dialog->addEnabled());
  dialog->addButton()->click();
  // The click only starts the connection. The selection follows when the page has connected the
  // port, hence the polling.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->selectedPort() == midiPort("Pad"); }, kWaitMs));
  EXPECT_EQ(names(page->ports()), std::vector<QString>{"Pad"});

  settled(page->deleteMidiPort(midiPort("Pad")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->ports().empty(); }, kWaitMs));
  EXPECT_EQ(page->selectedPort(), std::nullopt);
}

TEST_F(MidiPageTest, BindingsOfTheSelectedPortShowChannelFromOneAndTheSceneName) {
  replaceAvailablePorts({"Pad", "Keys"});
  connect({"Pad", "Keys"});
  const std::int64_t intro = createScene("Intro");
  const std::int64_t gone = createScene("Gone");
  // Channels are stored from 0 and shown from 1: 0 becomes "Channel 1", 3 becomes "Channel 4" and
  // 9 becomes "Channel 10". Note numbers are shown unchanged.
  bind("Pad", 0, 36, intro);
  bind("Keys", 3, 60, intro);
  bind("Pad", 9, 40, gone);
  // Deleting the scene after binding it leaves a binding whose scene id leads nowhere. The page
  // has to keep that row and show "Scene Unknown".
  deleteScene(gone);

  MidiPage* page = open();
  const QStringList pad{"Channel 1 Note 36", "Scene Intro", "Channel 10 Note 40", "Scene Unknown"};
  ASSERT_TRUE(QTest::qWaitFor([&] { return bindingTexts(*page) == pad; }, kWaitMs))
      << bindingTexts(*page).join('|').toStdString();
  // Two ports are connected and nobody has chosen one, so the page has picked Pad by itself.
  EXPECT_EQ(page->selectedPort(), midiPort("Pad"));

  // The rows are compared right after the selection changes, without waiting. This holds only if
  // the page filters bindings it has already loaded instead of reading them again.
  page->selectMidiPort(midiPort("Keys"));
  EXPECT_EQ(bindingTexts(*page), (QStringList{"Channel 4 Note 60", "Scene Intro"}));

  // Keys has a single binding, so deleting the front one empties its rows. Of the three bindings
  // made above, the two on Pad must remain in the engine.
  settled(page->deleteBinding(page->filteredBindings().front()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return bindingTexts(*page).isEmpty(); }, kWaitMs));
  EXPECT_EQ(settled(api().qxrootApiMidiMidiBindingList())->size(), 2U);
}

// Scene names come from the user: a binding row shows one as it is, never as markup.
TEST_F(MidiPageTest, ABindingShowsASceneNamedLikeMarkupAsItIs) {
  replaceAvailablePorts({"Pad"});
  connect({"Pad"});
  bind("Pad", 0, 36, createScene(kMarkupName));
  MidiPage* page = open();
  const QString action = QStringLiteral("Scene ") + kMarkupName;
  ASSERT_TRUE(QTest::qWaitFor([&] { return bindingTexts(*page).contains(action); }, kWaitMs))
      << bindingTexts(*page).join('|').toStdString();
  EXPECT_TRUE(showsAsItIs(*page->portBindings(), action));
}

TEST_F(MidiPageTest, AFailedConnectStopsTheBatch) {
  replaceAvailablePorts({"A", "B", "C"});
  MidiPage* page = open();
  ASSERT_TRUE(waitForCalls("midi__midi_port_id_connected"));
  // Drops the calls made while the page opened, so that the counts below cover the batch alone.
  clearOperations();
  // B went away after it was chosen: its connection fails and C is not tried.
  replaceAvailablePorts({"A", "C"});
  settled(page->connectMidiPorts({midiPort("A"), midiPort("B"), midiPort("C")}));
  // Two attempts are A, which succeeds, and B, which fails. A third would mean that C was tried as
  // well.
  EXPECT_EQ(operations().count("midi__midi_port_id_connect"), 2);
  // The page does not reread the connected ports after a failure. This check must stay ahead of
  // the next line, because connected() makes that very call itself.
  EXPECT_EQ(operations().count("midi__midi_port_id_connected"), 0);
  EXPECT_EQ(names(connected()), std::vector<QString>{"A"});
  // A is connected in the engine, but the page still holds the empty list from its first read.
  EXPECT_TRUE(page->ports().empty());
}

// The engine's MIDI module, counting the reads of the available ports that have been answered,
// successfully or not; the caller's continuation runs right after the count is taken.
class CountedMidi : public engine::MidiApi {
 public:
  explicit CountedMidi(std::function<engine::MidiApi&()> midi) : midi_(std::move(midi)) {}

  int answeredAvailableReads() const { return answeredAvailableReads_; }

  engine::LumenStream<engine::MidiEvent> qxrootApiMidiCreateMidiEventStream() override {
    return midi_().qxrootApiMidiCreateMidiEventStream();
  }
  QCoro::Task<std::vector<MidiPortId>> qxrootApiMidiMidiPortIdAvailable() override {
    // The count goes up in a destructor so that a returned value and an exception are both
    // counted. Locals of a coroutine are destroyed before its final suspension, which is where the
    // waiting caller is resumed, so the caller already sees the new number.
    struct Answered {
      int& count;
      ~Answered() { ++count; }
    } answered{answeredAvailableReads_};
    // The inner task is awaited here instead of being returned as in the other methods. Returning
    // it would destroy the counter's guard when the call is made, before any answer exists.
    co_return co_await midi_().qxrootApiMidiMidiPortIdAvailable();
  }
  QCoro::Task<std::vector<MidiPortId>> qxrootApiMidiMidiPortIdConnected() override {
    return midi_().qxrootApiMidiMidiPortIdConnected();
  }
  QCoro::Task<void> qxrootApiMidiMidiPortIdConnect(const MidiPortId& port) override {
    return midi_().qxrootApiMidiMidiPortIdConnect(port);
  }
  QCoro::Task<void> qxrootApiMidiMidiPortIdDisconnect(const MidiPortId& port) override {
    return midi_().qxrootApiMidiMidiPortIdDisconnect(port);
  }
  QCoro::Task<std::vector<engine::MidiBinding>> qxrootApiMidiMidiBindingList() override {
    return midi_().qxrootApiMidiMidiBindingList();
  }
  QCoro::Task<void> qxrootApiMidiMidiBindingAdd(const engine::MidiBinding& binding) override {
    return midi_().qxrootApiMidiMidiBindingAdd(binding);
  }
  QCoro::Task<void> qxrootApiMidiMidiBindingRemove(const engine::MidiBinding& binding) override {
    return midi_().qxrootApiMidiMidiBindingRemove(binding);
  }
  QCoro::Task<std::optional<engine::MidiBinding>> qxrootApiMidiMidiBindingForEvent(
      const engine::MidiEvent& event) override {
    return midi_().qxrootApiMidiMidiBindingForEvent(event);
  }

 private:
  std::function<engine::MidiApi&()> midi_;
  int answeredAvailableReads_ = 0;
};

class AddMidiPortsDialogTest : public MidiTest {
 protected:
  // Every handover from the dialog is appended to `added` as a list of its own, so a test can see
  // both how often it happened and with which ports. With null the ports are dropped.
  AddMidiPortsDialog* open(std::vector<std::vector<MidiPortId>>* added = nullptr) {
    MidiPageEngine engine = midiEngine();
    // Only the MIDI part is replaced by the counting wrapper; scenes and timers are those of the
    // ordinary test engine.
    auto* dialog =
        new AddMidiPortsDialog({midi_, engine.scenes, engine.timers}, [added](std::vector<MidiPortId> ports) {
          if (added) added->push_back(std::move(ports));
        });
    host(dialog);
    return dialog;
  }
  // Lists the visible checkboxes by object name, with "+" appended to a checked one: a checked
  // Keys and an unchecked Drums read as "Keys+" and "Drums".
  std::vector<QString> shownBoxes(AddMidiPortsDialog& dialog) {
    std::vector<QString> shown;
    for (AppCheckbox* box : dialog.findChildren<AppCheckbox*>()) {
      if (box->isVisibleTo(&dialog)) shown.push_back(box->objectName() + (box->shownValue() ? "+" : ""));
    }
    return shown;
  }

  // The engine is looked up through a function at each call, so api() is not needed while the
  // fixture is still being constructed.
  CountedMidi midi_{[this]() -> engine::MidiApi& { return api(); }};
};

TEST_F(AddMidiPortsDialogTest, OffersUnconnectedPortsByNameAndFollowsTheAvailablePortsEachSecond) {
  replaceAvailablePorts({"Zed", "Keys", "Pad", "Drums"});
  connect({"Pad"});
  AddMidiPortsDialog* dialog = open();
  // The list is compared as soon as the refresh timer runs, which relies on the first read being
  // shown by then.
  ASSERT_TRUE(QTest::qWaitFor([&] { return clock_.running() == 1; }, kWaitMs));
  // Pad is left out because it was connected before the dialog opened. The rest are in name order,
  // although the engine lists Zed first.
  EXPECT_EQ(shownBoxes(*dialog), (std::vector<QString>{"Drums", "Keys", "Zed"}));
  dialog->setChecked(midiPort("Keys"), true);
  dialog->setChecked(midiPort("Zed"), true);
  // Connected after the dialog opened: still offered.
  connect({"Drums"});

  replaceAvailablePorts({"Zed", "Pad", "Drums", "Bass"});
  // Just short of the first tick the old list must stand: Keys is still there and Bass has not
  // arrived.
  clock_.advanceTo(std::chrono::milliseconds(999));
  EXPECT_EQ(shownBoxes(*dialog), (std::vector<QString>{"Drums", "Keys+", "Zed+"}));
  clock_.advanceTo(AddMidiPortsDialog::kRefreshInterval);
  // Keys vanishes together with its check, Zed keeps its check and Bass comes in unchecked. Pad
  // stays out although it is still available.
  const std::vector<QString> next{"Bass", "Drums", "Zed+"};
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownBoxes(*dialog) == next; }, kWaitMs));
  // Still a single timer after a tick, so refreshes do not pile up timers.
  EXPECT_EQ(clock_.running(), 1U);

  // A failed tick leaves the list; the next one reads again.
  injectFailure("midi__midi_port_id_available", 0, "gone");
  replaceAvailablePorts({"Zed"});
  // A failed read changes nothing on screen that could be waited for. The test therefore notes the
  // number of answered reads and waits for it to grow before checking that the list stayed the
  // same.
  const int answered = midi_.answeredAvailableReads();
  clock_.advanceTo(2 * AddMidiPortsDialog::kRefreshInterval);
  ASSERT_TRUE(QTest::qWaitFor([&] { return midi_.answeredAvailableReads() > answered; }, kWaitMs));
  EXPECT_EQ(shownBoxes(*dialog), next);
  // The injected failure is used up, so this tick succeeds: Bass and Drums go, and Zed's check has
  // survived the failed read.
  clock_.advanceTo(3 * AddMidiPortsDialog::kRefreshInterval);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownBoxes(*dialog) == std::vector<QString>{"Zed+"}; }, kWaitMs));
}

// Port names come from the system: shown as they are, never as markup.
TEST_F(AddMidiPortsDialogTest, ShowsPortNamesAsPlainText) {
  replaceAvailablePorts({"<b>Keys</b>"});
  AddMidiPortsDialog* dialog = open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shownBoxes(*dialog).empty(); }, kWaitMs));
  // Counting the matches keeps the loop from passing when no label carries the name at all.
  int shown = 0;
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    if (label->text() == QStringLiteral("<b>Keys</b>")) {
      ++shown;
      // A label left on Qt's automatic format would take these tags for rich text and show a bold
      // word.
      EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
  }
  EXPECT_EQ(shown, 1);
}

TEST_F(AddMidiPortsDialogTest, AddHandsOverTheCheckedPorts) {
  replaceAvailablePorts({"Keys", "Pad"});
  std::vector<std::vector<MidiPortId>> added;
  AddMidiPortsDialog* dialog = open(&added);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->newMidiPorts().size() == 2; }, kWaitMs));
  EXPECT_FALSE(dialog->addButton()->isEnabled());
  dialog->setChecked(midiPort("Pad"), true);
  dialog->setChecked(midiPort("Keys"), true);
  // Keys is checked and then unchecked, so only the final state of a box may count.
  dialog->setChecked(midiPort("Keys"), false);
  ASSERT_TRUE(dialog->addButton()->isEnabled());
  dialog->addButton()->click();
  // One inner list with one port means a single handover. It is checked without waiting, so the
  // handover has to happen during the click.
  EXPECT_EQ(added, (std::vector<std::vector<MidiPortId>>{{midiPort("Pad")}}));
}

TEST(AddMidiPortsMerge, KeepsChecksDropsVanishedAndAddsNewUnchecked) {
  const AddMidiPortsDialog::Choices choices{
      {midiPort("A"), true}, {midiPort("B"), true}, {midiPort("C"), false}};
  // B disappears despite its check, A stays checked, C stays unchecked and D is new. The result
  // runs A, C, D although the engine lists C first.
  const auto merged = AddMidiPortsDialog::merge(choices, {midiPort("C"), midiPort("A"), midiPort("D")});
  EXPECT_EQ(merged, (AddMidiPortsDialog::Choices{
                        {midiPort("A"), true}, {midiPort("C"), false}, {midiPort("D"), false}}));
  // The same name with another id is another port.
  const auto renamed =
      AddMidiPortsDialog::merge(choices, {{QStringLiteral("A"), engine::MidiPortUniqueId::number(1)}});
  // midiPort("A") has the string id "A", while this port has the number 1. The check on the old A
  // must not pass to it.
  EXPECT_EQ(
      renamed,
      (AddMidiPortsDialog::Choices{{{QStringLiteral("A"), engine::MidiPortUniqueId::number(1)}, false}}));
}

}  // namespace
}  // namespace glowmere::testing
