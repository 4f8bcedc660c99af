/*
 * Stores a FakeHelperScript as canonical JSON in a folder and loads it back, so a test and the
 * fake helper can share one description of behaviour. Writer and reader spell out the same member
 * names by hand, so a new field has to be added to both. Loading starts from the struct's defaults
 * and overrides only what the file holds. WriteRecordFile is the common way out: it fills a
 * temporary file and then renames it into place.
 */
#include "support/fake_helper_script.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/json_canonical_writer.h"
#include "core/json_parser.h"
#include "core/json_value.h"

namespace glowmere::runner::testing {

using hoistwarden::FindJsonMember;
using hoistwarden::JsonObject;
using hoistwarden::JsonValue;
using hoistwarden::MakeJsonBool;
using hoistwarden::MakeJsonInteger;
using hoistwarden::MakeJsonString;

void WriteFakeHelperScript(const std::filesystem::path& folder, const FakeHelperScript& script) {
  JsonObject members{{"connectTimeoutMs", MakeJsonInteger(script.connectTimeoutMs)},
                     {"gateConnect", MakeJsonBool(script.gateConnect)},
                     {"installAnswer", MakeJsonString(script.installAnswer)},
                     {"authorize", MakeJsonBool(script.authorize)},
                     {"state", MakeJsonString(script.state)},
                     {"resultCode", MakeJsonString(script.resultCode)},
                     {"journalSha256", MakeJsonString(script.journalSha256)},
                     {"wrongStatusEcho", MakeJsonBool(script.wrongStatusEcho)}};
  // Written only when set, so that absence in the file reads back as an empty optional; code 0 is
  // still a real value.
  if (script.exitBeforeConnect)
    members.emplace("exitBeforeConnect", MakeJsonInteger(*script.exitBeforeConnect));
  WriteRecordFile(folder, fake_helper_file::kScript,
                  hoistwarden::SerializeCanonicalJson(hoistwarden::MakeJsonObject(std::move(members))));
}

FakeHelperScript ReadFakeHelperScript(const std::filesystem::path& folder) {
  FakeHelperScript script;
  std::ifstream in(folder / fake_helper_file::kScript, std::ios::binary);
  if (!in) return script;
  const JsonValue value = hoistwarden::ParseJson(std::string(std::istreambuf_iterator<char>(in), {}));
  // A missing member leaves `out` as it was: a script of just {"authorize":true} still has
  // installAnswer "ready" and state "completed".
  const auto text = [&](std::string_view key, std::string& out) {
    if (const JsonValue* member = FindJsonMember(value, key)) out = hoistwarden::AsJsonString(*member);
  };
  const auto flag = [&](std::string_view key, bool& out) {
    if (const JsonValue* member = FindJsonMember(value, key)) out = hoistwarden::AsJsonBool(*member);
  };
  if (const JsonValue* member = FindJsonMember(value, "exitBeforeConnect")) {
    script.exitBeforeConnect = static_cast<int>(hoistwarden::AsJsonInteger(*member));
  }
  if (const JsonValue* member = FindJsonMember(value, "connectTimeoutMs")) {
    script.connectTimeoutMs = hoistwarden::AsJsonInteger(*member);
  }
  flag("gateConnect", script.gateConnect);
  text("installAnswer", script.installAnswer);
  flag("authorize", script.authorize);
  text("state", script.state);
  text("resultCode", script.resultCode);
  text("journalSha256", script.journalSha256);
  flag("wrongStatusEcho", script.wrongStatusEcho);
  return script;
}

void WriteRecordFile(const std::filesystem::path& folder, std::string_view name, std::string_view content) {
  const std::filesystem::path target = folder / name;
  // Sits beside the target, as in "started.json.partial", so the rename stays within one
  // filesystem and replaces an older record in one step.
  std::filesystem::path temporary = target;
  temporary += ".partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    // Flushing brings buffered write errors out before the rename; on a throw the target keeps its
    // earlier content.
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
  }
  std::filesystem::rename(temporary, target);
}

}  // namespace glowmere::runner::testing
