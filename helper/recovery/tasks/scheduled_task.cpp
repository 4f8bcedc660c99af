/*
 * Turns scheduled task definitions and task run states into canonical JSON text and back. Writing
 * builds a JSON tree from the structs; reading goes through ParseCanonical, which accepts a text
 * only if writing its value again gives the same text, and then checks that exactly the expected
 * members are there. The helpers report a bad text by raising JsonError, which the two public
 * parsers turn into an empty result. A member added on the writing side must be added to the
 * reading side too, or the written texts are refused.
 */
#include "recovery/tasks/scheduled_task.h"

#include <array>
#include <utility>

#include "core/json_canonical_writer.h"
#include "core/json_error.h"
#include "core/json_parser.h"

namespace hoistwarden::recovery {
namespace {

JsonValue Text(const std::string& text) {
  return MakeJsonString(text);
}

// The members of an object with exactly the keys `keys`; JsonError otherwise.
template <std::size_t N>
const JsonObject& ExactObject(const JsonValue& value, const std::array<std::string_view, N>& keys) {
  const JsonObject& members = AsJsonObject(value);
  // The equal count and the lookup of each key together prove the exact set: with distinct keys, N
  // members that include all N keys leave no room for an unknown one.
  if (members.size() != N) {
    throw JsonError("unexpected members");
  }
  for (const std::string_view key : keys) {
    if (members.find(key) == members.end()) {
      throw JsonError("missing member");
    }
  }
  // A reference into `value`, which must therefore outlive every use of the members.
  return members;
}

// Precondition of this and the next two readers: ExactObject has proved that `key` is there, since
// the result of find is dereferenced untested.
const std::string& TextOf(const JsonObject& members, std::string_view key) {
  return AsJsonString(members.find(key)->second);
}

std::int64_t IntegerOf(const JsonObject& members, std::string_view key) {
  return AsJsonInteger(members.find(key)->second);
}

bool BoolOf(const JsonObject& members, std::string_view key) {
  return AsJsonBool(members.find(key)->second);
}

ScheduledTaskTrigger ParseTrigger(const JsonValue& value) {
  // The count is spelled out because it cannot be deduced from a braced list.
  const JsonObject& members =
      ExactObject<6>(value, {"delay", "enabled", "endBoundary", "startBoundary", "type", "userId"});
  // Filled by position in the field order of ScheduledTaskTrigger, not in the key order above;
  // four of the fields are texts, so two swapped ones would still compile.
  return {IntegerOf(members, "type"), BoolOf(members, "enabled"),       TextOf(members, "userId"),
          TextOf(members, "delay"),   TextOf(members, "startBoundary"), TextOf(members, "endBoundary")};
}

ScheduledTaskAction ParseAction(const JsonValue& value) {
  const JsonObject& members = ExactObject<4>(value, {"arguments", "path", "type", "workingDirectory"});
  return {IntegerOf(members, "type"), TextOf(members, "path"), TextOf(members, "arguments"),
          TextOf(members, "workingDirectory")};
}

// The value of a text that is canonical JSON; JsonError otherwise.
JsonValue ParseCanonical(std::string_view text) {
  JsonValue value = ParseJson(text);
  // Leaves each value one accepted text, so equal definitions can be compared as texts.
  if (SerializeCanonicalJson(value) != text) {
    throw JsonError("not canonical");
  }
  return value;
}

// Indexed by the number of a TaskRunStatus, both ways: "running" stands for 1. The order must
// follow the enumeration, and a new status needs its name at its own place.
constexpr std::array<std::string_view, 3> kStatusNames = {"queued", "running", "ended"};

}  // namespace

std::string SerializeScheduledTask(const ScheduledTaskDefinition& definition) {
  JsonArray triggers;
  for (const ScheduledTaskTrigger& trigger : definition.triggers) {
    triggers.push_back(MakeJsonObject({{"delay", Text(trigger.delay)},
                                       {"enabled", MakeJsonBool(trigger.enabled)},
                                       {"endBoundary", Text(trigger.endBoundary)},
                                       {"startBoundary", Text(trigger.startBoundary)},
                                       {"type", MakeJsonInteger(trigger.type)},
                                       {"userId", Text(trigger.userId)}}));
  }
  JsonArray actions;
  for (const ScheduledTaskAction& action : definition.actions) {
    actions.push_back(MakeJsonObject({{"arguments", Text(action.arguments)},
                                      {"path", Text(action.path)},
                                      {"type", MakeJsonInteger(action.type)},
                                      {"workingDirectory", Text(action.workingDirectory)}}));
  }
  const ScheduledTaskSettings& settings = definition.settings;
  // The principal's three values lie flat in the definition but are nested in an object of their
  // own here; ParseScheduledTask undoes this.
  return SerializeCanonicalJson(MakeJsonObject({
      {"actions", MakeJsonArray(std::move(actions))},
      {"author", Text(definition.author)},
      {"principal", MakeJsonObject({{"logonType", MakeJsonInteger(definition.logonType)},
                                    {"runLevel", MakeJsonInteger(definition.runLevel)},
                                    {"userId", Text(definition.principalUserId)}})},
      {"settings",
       MakeJsonObject({{"allowDemandStart", MakeJsonBool(settings.allowDemandStart)},
                       {"disallowStartIfOnBatteries", MakeJsonBool(settings.disallowStartIfOnBatteries)},
                       {"enabled", MakeJsonBool(settings.enabled)},
                       {"executionTimeLimit", Text(settings.executionTimeLimit)},
                       {"multipleInstances", MakeJsonInteger(settings.multipleInstances)},
                       {"startWhenAvailable", MakeJsonBool(settings.startWhenAvailable)},
                       {"stopIfGoingOnBatteries", MakeJsonBool(settings.stopIfGoingOnBatteries)}})},
      {"triggers", MakeJsonArray(std::move(triggers))},
  }));
}

// Only JsonError becomes an empty result; anything else, such as a failed allocation, reaches the
// caller.
std::optional<ScheduledTaskDefinition> ParseScheduledTask(std::string_view text) {
  try {
    const JsonValue value = ParseCanonical(text);
    const JsonObject& members =
        ExactObject<5>(value, {"actions", "author", "principal", "settings", "triggers"});
    const JsonObject& principal =
        ExactObject<3>(members.find("principal")->second, {"logonType", "runLevel", "userId"});
    const JsonObject& settings =
        ExactObject<7>(members.find("settings")->second,
                       {"allowDemandStart", "disallowStartIfOnBatteries", "enabled", "executionTimeLimit",
                        "multipleInstances", "startWhenAvailable", "stopIfGoingOnBatteries"});
    ScheduledTaskDefinition definition;
    definition.author = TextOf(members, "author");
    definition.principalUserId = TextOf(principal, "userId");
    definition.logonType = IntegerOf(principal, "logonType");
    definition.runLevel = IntegerOf(principal, "runLevel");
    // By position again: the first five are all flags, so a changed order would mix them up
    // without a compile error.
    definition.settings = {BoolOf(settings, "enabled"),
                           BoolOf(settings, "allowDemandStart"),
                           BoolOf(settings, "startWhenAvailable"),
                           BoolOf(settings, "disallowStartIfOnBatteries"),
                           BoolOf(settings, "stopIfGoingOnBatteries"),
                           IntegerOf(settings, "multipleInstances"),
                           TextOf(settings, "executionTimeLimit")};
    // Triggers and actions keep the order of their arrays, and an empty array is accepted as an
    // empty list.
    for (const JsonValue& trigger : AsJsonArray(members.find("triggers")->second)) {
      definition.triggers.push_back(ParseTrigger(trigger));
    }
    for (const JsonValue& action : AsJsonArray(members.find("actions")->second)) {
      definition.actions.push_back(ParseAction(action));
    }
    return definition;
  } catch (const JsonError&) {
    return std::nullopt;
  }
}

std::string SerializeTaskRunState(const TaskRunState& state) {
  JsonObject members{
      {"failure", Text(state.failure)},
      {"pid", MakeJsonInteger(state.processId)},
      {"startIdentity", MakeJsonInteger(state.startIdentity)},
      {"status", MakeJsonString(std::string(kStatusNames[static_cast<std::size_t>(state.status)]))}};
  // Left out entirely when there is no exit status, rather than written as null or 0, so a run
  // that ended with 0 stays distinct from one without a status.
  if (state.exitStatus) {
    members.emplace("exitStatus", MakeJsonInteger(*state.exitStatus));
  }
  return SerializeCanonicalJson(MakeJsonObject(std::move(members)));
}

std::optional<TaskRunState> ParseTaskRunState(std::string_view text) {
  try {
    const JsonValue value = ParseCanonical(text);
    const JsonObject& members = AsJsonObject(value);
    const bool exited = members.find("exitStatus") != members.end();
    // Four members are always expected and "exitStatus" makes five. Four known members and an
    // unknown fifth are refused here, because without "exitStatus" the count must be 4.
    if (members.size() != (exited ? 5U : 4U)) {
      return std::nullopt;
    }
    TaskRunState state;
    const std::string& status = AsJsonString(RequireJsonMember(value, "status"));
    std::size_t index = 0;
    // Stops at the matching name or at the end: "ended" gives 2, while an unknown name gives 3,
    // the size of the table, and is refused below.
    while (index < kStatusNames.size() && kStatusNames[index] != status) {
      ++index;
    }
    if (index == kStatusNames.size()) {
      return std::nullopt;
    }
    // The cast is in range because the index was just proved to lie within the table.
    state.status = static_cast<TaskRunStatus>(index);
    state.processId = AsJsonInteger(RequireJsonMember(value, "pid"));
    state.startIdentity = AsJsonInteger(RequireJsonMember(value, "startIdentity"));
    state.failure = AsJsonString(RequireJsonMember(value, "failure"));
    if (exited) {
      state.exitStatus = AsJsonInteger(RequireJsonMember(value, "exitStatus"));
    }
    return state;
  } catch (const JsonError&) {
    return std::nullopt;
  }
}

}  // namespace hoistwarden::recovery
