/*
 * Turns the engine's tagged app-event replies into AppEvent values and gives those values a text
 * form and a hash. Text and hash visit whichever variant is held, and the decoder picks the
 * variant by tag. A new variant therefore needs a branch in both visitors, which the compiler
 * demands, and a case in the decoder, which it does not.
 */
#include "bridge/api/app_events.h"

#include <QHashFunctions>

#include "bridge/api/engine_operations.h"
#include "bridge/dco_decode.h"
#include "bridge/lumen_lib.h"
#include "bridge/overloaded.h"
#include "bridge/record_text.h"

namespace glowmere::engine {

QString AppEvent::toString() const {
  return std::visit(Overloaded{
                        [](const AppEvent_SceneChanged& event) {
                          return recordText(QStringLiteral("AppEvent.sceneChanged"),
                                            {{"field0", QString::number(event.field0)}});
                        },
                        [](const AppEvent_EngineStatusChanged& event) {
                          return recordText(QStringLiteral("AppEvent.engineStatusChanged"),
                                            {{"field0", event.field0.toString()}});
                        },
                        [](const AppEvent_FixtureDeviceHealthChanged& event) {
                          return recordText(QStringLiteral("AppEvent.fixtureDeviceHealthChanged"),
                                            {{"field0", event.field0}});
                        },
                    },
                    variant());
}

// The leading :: reaches Qt's overload for integers, which the qHash functions of this namespace
// would otherwise hide; the unqualified call finds the one for EngineStatus.
std::size_t qHash(const AppEvent& event, std::size_t seed) {
  const std::size_t fields = std::visit(
      Overloaded{
          [](const AppEvent_SceneChanged& changed) { return ::qHash(changed.field0); },
          [](const AppEvent_EngineStatusChanged& changed) { return qHash(changed.field0); },
          [](const AppEvent_FixtureDeviceHealthChanged& changed) { return ::qHash(changed.field0); },
      },
      event.variant());
  // The seed enters only here, and the variant index keeps events of different variants apart even
  // when their payloads hash alike.
  return qHashMulti(seed, event.variant().index(), fields);
}

AppEvent dco_decode_app_event(const WireValue& raw) {
  const WireList& list = expectList(raw);
  switch (unionTag(list)) {
    case 0:
      return AppEvent::sceneChanged(dco_decode_i_64(elementAt(list, 1)));
    case 1:
      return AppEvent::engineStatusChanged(dco_decode_engine_status(elementAt(list, 1)));
    case 2:
      return AppEvent::fixtureDeviceHealthChanged(dco_decode_String(elementAt(list, 1)));
    default:
      // Reached by a tag such as 3; nothing is returned after the switch, so this call must not
      // return.
      failUnreachable();
  }
}

GLOWMERE_APP_EVENTS_OPERATIONS(GLOWMERE_ENGINE_WRAPPER)

}  // namespace glowmere::engine
