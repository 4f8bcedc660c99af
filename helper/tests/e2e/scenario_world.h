#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/json_canonical_writer.h"
#include "core/json_parser.h"
#include "core/json_value.h"
#include "half_made_registry_objects.h"
#include "process_file.h"
#include "scenario_processes.h"
#include "stage_builder.h"
#include "throwaway_user.h"
#include "trust/helper_policy_services.h"
#include "trust/retained_executable_identity.h"
#include "trust/signing_world.h"
#include "unit_control_group.h"

namespace hoistwarden::e2e {

inline constexpr const char* kPackageId = "com.glowmere.app";
inline constexpr const char* kIdentityMarkerName = kInstallIdentityMarkerName;
inline constexpr const char* kIdentityMarker = R"({"packageId":"com.glowmere.app","schemaVersion":1})";
inline constexpr const char* kStartsFileName = "verna-lift-fake-app.starts";

// A directory as the scenarios compare it: relative path -> "<dir>" for a folder, else the file's bytes.
using Tree = std::map<std::string, std::string>;

inline Tree ReadTree(const std::filesystem::path& root) {
  Tree tree;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
    const std::string path = std::filesystem::relative(entry.path(), root).generic_string();
    tree[path] = entry.is_directory() ? std::string("<dir>") : testing::ReadText(entry.path());
  }
  return tree;
}

// A description of how two trees differ, for a failure message: the paths that differ.
inline std::string TreeDifference(const Tree& actual, const Tree& expected) {
  std::string text;
  for (const auto& [path, bytes] : actual) {
    const auto found = expected.find(path);
    if (found == expected.end()) {
      text += " +" + path;
    } else if (found->second != bytes) {
      text += " ~" + path;
    }
  }
  for (const auto& [path, bytes] : expected) {
    if (!actual.contains(path)) {
      text += " -" + path;
    }
  }
  return text;
}

// The install root, helper, policy, stage and application of one scenario, protected (machine-wide, the
// helper run as root) or portable (same-user, in the home of a throwaway user), below a test system
// root with a trust store. The application is verna-lift-fake-app, signed by the test publisher; the
// old installation and the new payload differ in every kind of way a directory can (a changed program,
// a changed file, a removed and an added one). A protected installer world installs the new payload
// through the signed test installer instead of a ZIP: its helper is verna-lift-inno-driver, and the old
// installation is recorded the way the installer records one.
class ScenarioWorld {
 public:
  enum class Kind { protectedInstall, portable, protectedInstaller };
  static constexpr const char* kSkipMessage = "needs root to own a test root and create users";

  // `bulkBytes` adds that many bytes of data files to the new payload (for the install benchmark);
  // `smallFiles` adds that many small files, a hundred to a folder (a release of many files).
  explicit ScenarioWorld(Kind kind, std::size_t bulkBytes = 0, std::size_t smallFiles = 0)
      : kind_(kind), bulkBytes_(bulkBytes), smallFiles_(smallFiles) {
    if (::geteuid() != 0 || !signing_.ready() || !user_.made()) {
      return;
    }
    const std::filesystem::path base = kind == Kind::portable ? user_.home() : root() / "opt";
    target_ = base / "Glowmere";
    helperFolder_ = kind == Kind::portable ? user_.home() / "helper" : root() / "opt" / "verna-lift";
    makeFolders((target_ / executable()).parent_path());
    makeFolders(helperFolder_);
    makeFolders(stages());
    if (kind == Kind::portable) {
      makeFolders(user_.home() / ".local/share");
    }
    oldProgram_ = signedApp("old build");
    newProgram_ = signedApp("new build");
    writeOldInstallation();

    std::filesystem::copy_file(
        kind == Kind::protectedInstaller ? VERNA_LIFT_INNO_DRIVER_PROGRAM : HOISTWARDEN_PROGRAM,
        helperFolder_ / "hoistwarden.plain");
    const bool signedHelper =
        signing_.sign((helperFolder_ / "hoistwarden.plain").string(), helper().string());
    std::filesystem::remove(helperFolder_ / "hoistwarden.plain");
    ::chmod(helper().c_str(), 0755);
    testing::WriteText(helperFolder_ / "verna_lift_helper_policy.json", policyText() + "\n");
    ::chmod((helperFolder_ / "verna_lift_helper_policy.json").c_str(), 0644);

    const std::filesystem::path log = root() / "events.log";
    testing::WriteText(log, "");
    // The portable helper runs as the user and logs there too.
    ::chown(log.c_str(), user_.uid(), user_.gid());
    if (kind == Kind::portable) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(user_.home())) {
        ::lchown(entry.path().c_str(), user_.uid(), user_.gid());
      }
    } else {
      ::chown(stages().c_str(), user_.uid(), user_.gid());
    }
    const bool installerReady = kind != Kind::protectedInstaller || prepareInstaller();
    ready_ = signedHelper && !oldProgram_.empty() && !newProgram_.empty() && installerReady;
    EXPECT_TRUE(ready_) << "the helper, the application or the installer cannot be signed";
  }
  ScenarioWorld(const ScenarioWorld&) = delete;
  ScenarioWorld& operator=(const ScenarioWorld&) = delete;

  bool ready() const { return ready_; }
  Kind kind() const { return kind_; }
  const std::filesystem::path& root() const { return signing_.systemRoot(); }
  const testing::SigningWorld& signing() const { return signing_; }
  const testing::ThrowawayUser& user() const { return user_; }
  ChildReaper& reaper() { return reaper_; }
  const std::filesystem::path& target() const { return target_; }
  std::filesystem::path helper() const { return helperFolder_ / "hoistwarden"; }
  // Where the application stages its updates: a folder of the user's.
  std::filesystem::path stages() const { return user_.home() / "stages"; }
  std::filesystem::path startsFile() const { return user_.home() / kStartsFileName; }
  // The application's program in the installation: a same-user one runs from the install root itself.
  // An installer names the program it installs as a Windows program.
  std::string executable() const {
    if (kind_ == Kind::protectedInstaller) {
      return "bin/glowmere.exe";
    }
    return kind_ == Kind::portable ? "glowmere" : "bin/glowmere";
  }

  // Puts the installation before the update back in place of whatever the target holds.
  void restoreOldInstallation() const {
    std::filesystem::remove_all(target_);
    makeFolders((target_ / executable()).parent_path());
    writeOldInstallation();
    if (kind_ == Kind::portable) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(target_)) {
        ::lchown(entry.path().c_str(), user_.uid(), user_.gid());
      }
      ::chown(target_.c_str(), user_.uid(), user_.gid());
    }
  }

  // The installation before the update, and the payload of the update, as trees.
  Tree oldTree() const {
    Tree tree{{executable(), oldProgram_},
              {kIdentityMarkerName, kIdentityMarker},
              {"data.txt", "old data\n"},
              {"docs", "<dir>"},
              {"docs/readme.txt", "old readme\n"}};
    if (kind_ != Kind::portable) {
      tree["bin"] = "<dir>";
    }
    return tree;
  }
  std::vector<PayloadFile> newPayload() const {
    std::vector<PayloadFile> files{{executable(), newProgram_, true},
                                   {kIdentityMarkerName, kIdentityMarker, false},
                                   {"data.txt", "new data\n", false},
                                   {"notes/changes.txt", "what changed\n", false}};
    // Bulk data in files of 4 MiB, half of them incompressible.
    constexpr std::size_t kBulkFileBytes = 4 * 1024 * 1024;
    std::mt19937_64 random(7);
    for (std::size_t offset = 0, index = 0; offset < bulkBytes_; offset += kBulkFileBytes, ++index) {
      std::string data(std::min(kBulkFileBytes, bulkBytes_ - offset), '\0');
      for (std::size_t at = 0; at < data.size(); ++at) {
        data[at] = index % 2 == 0 ? static_cast<char>(random()) : "abcdefgh \n"[random() % 10];
      }
      files.push_back({"bulk/file" + std::to_string(index) + ".bin", std::move(data), false});
    }
    for (std::size_t index = 0; index < smallFiles_; ++index) {
      files.push_back({SmallFileFolder(index) + "/file" + std::to_string(index) + ".txt",
                       "small file " + std::to_string(index) + "\n", false});
    }
    return files;
  }
  Tree newTree() const {
    // An installer copies the payload over the installation: what the payload does not hold stays.
    Tree tree = kind_ == Kind::protectedInstaller ? oldTree() : Tree{};
    tree["notes"] = "<dir>";
    if (bulkBytes_ > 0) {
      tree["bulk"] = "<dir>";
    }
    if (smallFiles_ > 0) {
      tree["many"] = "<dir>";
    }
    for (std::size_t index = 0; index < smallFiles_; index += kSmallFilesPerFolder) {
      tree[SmallFileFolder(index)] = "<dir>";
    }
    if (kind_ != Kind::portable) {
      tree["bin"] = "<dir>";
    }
    for (const PayloadFile& file : newPayload()) {
      tree[file.path] = file.data;
    }
    return tree;
  }

  // A signed stage of the new payload, in the user's stage folder: the archive of the new payload, or
  // the signed test installer that installs it.
  BuiltStage stage(const std::string& nonce = "3b0f5c1e-8d2a-4c6b-9e7f-0a1b2c3d4e5f") const {
    return BuildStage(releaseKey_, stages(), nonce, kPackageId,
                      kind_ == Kind::protectedInstaller ? installerArtifact() : ZipArtifact(newPayload()),
                      kIdentityMarker, user_.uid(), user_.gid());
  }

  // How the test installer that the helper runs goes ("ok", "exit3", "partial", "hang" ...): the
  // installer has the helper's environment.
  void installerRuns(const std::string& mode) { installerMode_ = mode; }

  // The application's settings for `handOff` (JSON null for a status request), written where the user
  // can read them; returns their path.
  std::string writeAppConfig(const JsonValue& handOff) const {
    const std::filesystem::path path = user_.home() / "app.json";
    testing::WriteText(path, SerializeCanonicalJson(MakeJsonObject({
                                 {"installRoot", MakeJsonString(target_.string())},
                                 {"executableRelativePath", MakeJsonString(executable())},
                                 {"helperPath", MakeJsonString(helper().string())},
                                 {"version", MakeJsonString("1.3.0")},
                                 {"buildNumber", MakeJsonString("130")},
                                 // The program's publisher, whichever signer kind the policy pins.
                                 {"signer", MakeJsonString(testing::kPublisher)},
                                 {"handOff", handOff},
                             })));
    ::chown(path.c_str(), user_.uid(), user_.gid());
    return path.string();
  }

  // The installed application, started as the user with a login's environment and `environment`.
  ProgramStart appStart(std::vector<std::string> arguments,
                        std::vector<std::pair<std::string, std::string>> environment = {}) const {
    arguments.insert(arguments.begin(), (target_ / executable()).string());
    environment.emplace_back("HOME", user_.home().string());
    environment.emplace_back("XDG_RUNTIME_DIR", user_.runtimeDirectory().string());
    return {std::move(arguments), std::make_pair(user_.uid(), user_.gid()), std::move(environment), true,
            true};
  }

  // The helper started as root, as an elevation prompt would, on the pipe of `nonce`.
  ProgramStart protectedHelperStart(const std::string& nonce,
                                    std::vector<std::pair<std::string, std::string>> environment = {}) const {
    if (kind_ == Kind::protectedInstaller) {
      const std::vector<std::pair<std::string, std::string>> installer =
          installerEnvironment(installerMode_, payloadFolder("new"), "1.4.0", "140");
      environment.insert(environment.end(), installer.begin(), installer.end());
    }
    return {{helper().string(), "--pipe", "verna-lift-" + nonce, "--nonce", nonce},
            std::nullopt,
            std::move(environment),
            false};
  }

  // Runs `arguments` of the helper as root and returns how it ended.
  std::optional<ProcessEnd> runHelper(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), helper().string());
    Program program(reaper_, {std::move(arguments), std::nullopt, {}, false});
    return program.awaitEnd();
  }

  // Runs `start` in `group` as a service manager runs the command of a unit or of an autostart entry:
  // once the command exits, every process it started is killed, detached ones too.
  std::optional<ProcessEnd> runAsUnit(UnitControlGroup& group, const ProgramStart& start) {
    return group.run(reaper_, start);
  }

  // Runs the task runner with `command` (as root for "boot", as the user for "logon").
  std::optional<ProcessEnd> runTasks(const std::string& command) {
    std::filesystem::path program = VERNA_LIFT_TASKS_PROGRAM;
    std::optional<std::pair<uid_t, gid_t>> as;
    std::vector<std::pair<std::string, std::string>> environment;
    if (command == "logon") {
      program = user_.reachableCopy(program);
      as = std::make_pair(user_.uid(), user_.gid());
      environment = {{"HOME", user_.home().string()}, {"XDG_RUNTIME_DIR", user_.runtimeDirectory().string()}};
    }
    Program run(reaper_, {{program.string(), command}, as, std::move(environment), false});
    return run.awaitEnd();
  }

  // Kills every recovery host of the scenario (a helper in a recovery mode) and waits until each is
  // gone; returns how many it killed.
  int killRecoveryHosts() {
    int killed = 0;
    for (const Descendant& process : LiveDescendants()) {
      const pid_t pid = process.pid;
      const std::string commandLine = testing::ReadProcessFile("/proc/" + std::to_string(pid) + "/cmdline");
      if (commandLine.find("recover-current") == std::string::npos) {
        continue;
      }
      const int pidfd = testing::OpenPidfd(pid);
      if (pidfd >= 0 && ::kill(pid, SIGKILL) == 0) {
        pollfd entry{pidfd, POLLIN, 0};
        EXPECT_EQ(::poll(&entry, 1, static_cast<int>(std::chrono::milliseconds(kScenarioDeadline).count())),
                  1);
        ++killed;
      }
      if (pidfd >= 0) {
        ::close(pidfd);
      }
    }
    return killed;
  }

  // How often the helper started the application.
  int starts() const {
    std::istringstream lines(testing::ReadText(startsFile()));
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
      EXPECT_EQ(line.rfind("restarted 1 ", 0), 0U) << line;
      ++count;
    }
    return count;
  }

  // The ids of the events logged so far, in order.
  std::vector<std::uint32_t> events() const {
    std::vector<std::uint32_t> ids;
    std::istringstream lines(testing::ReadText(root() / "events.log"));
    for (std::string line; std::getline(lines, line);) {
      ids.push_back(static_cast<std::uint32_t>(std::stoul(line)));
    }
    return ids;
  }
  std::string eventLog() const { return testing::ReadText(root() / "events.log"); }

  // Waits until nothing that the scenario started runs any more, and reaps it all. The scenario process
  // is the child subreaper of everything it starts (ChildReaper), so the detached processes stay its
  // descendants too: the task runner's supervisor and the recovery helper that supervisor starts, the
  // recovery host of a helper or of a next start. Quiet is having no child left, whatever program each
  // runs or has yet to execute; by their programs alone, a supervisor forked from the build's task
  // runner and not yet executing the helper went unseen, and the scenario was read too early.
  bool awaitQuiet() {
    if (WaitFor([&] { return !reaper_.reap(); }, Clock::now() + kScenarioDeadline)) {
      return true;
    }
    ADD_FAILURE() << "still running:" << DescribeProcesses(LiveDescendants());
    return false;
  }

  // The recovery tasks of the transaction still registered: the SYSTEM task store below the test root,
  // or the user's own.
  std::vector<std::string> tasksOf(const std::string& transactionId) const {
    const std::filesystem::path store = kind_ == Kind::portable
                                            ? user_.home() / ".local/state/verna-lift/tasks"
                                            : root() / "var/lib/verna-lift/tasks";
    std::vector<std::string> tasks;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(store, error)) {
      if (entry.path().filename().string().find(transactionId) != std::string::npos) {
        tasks.push_back(entry.path().filename().string());
      }
    }
    return tasks;
  }

  // What is left of the transaction: its recovery tasks, and every object of the helper's beside the
  // target (restage control records, archive copies and payload folders, and the transaction's
  // prepared folder, backup, journal and lock files), and what killed registry writers left.
  std::vector<std::string> leftovers(const std::string& transactionId) const {
    std::vector<std::string> found;
    for (const std::string& task : tasksOf(transactionId)) {
      found.push_back("task " + task);
    }
    const std::string ownPrefix = "." + target_.filename().string() + ".verna-lift";
    for (const auto& entry : std::filesystem::directory_iterator(target_.parent_path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".verna-lift-") || name.starts_with("verna_lift_stage_") ||
          name.starts_with(ownPrefix)) {
        found.push_back(name);
      }
    }
    for (std::string& registryLeftover : registryLeftovers()) {
      found.push_back(std::move(registryLeftover));
    }
    return found;
  }

  // What killed registry writers left anywhere in the registry store (HalfMadeRegistryObjects).
  std::vector<std::string> registryLeftovers() const {
    std::vector<std::string> found;
    for (const std::string& halfMade :
         testing::HalfMadeRegistryObjects(root() / "var/lib/verna-lift/registry")) {
      found.push_back("registry " + halfMade);
    }
    return found;
  }

  // The durable state of the transaction: the record and the claim as JSON objects, from the registry
  // below the test root (protected) or the user's local data (portable).
  std::optional<JsonValue> record(const std::string& transactionId) const {
    return storedJson(transactionId, kind_ == Kind::portable ? "record.json" : "Record.value");
  }
  std::optional<JsonValue> claim(const std::string& transactionId) const {
    return storedJson(transactionId, kind_ == Kind::portable ? "resolver_claim.json" : "ResolverClaim.value");
  }

 private:
  // The test installer's environment for a run in `mode` that installs `payload` as the given version.
  static std::vector<std::pair<std::string, std::string>> installerEnvironment(
      const std::string& mode, const std::filesystem::path& payload, const std::string& version,
      const std::string& build) {
    return {{"VERNA_LIFT_TEST_INSTALLER_MODE", mode},
            {"VERNA_LIFT_TEST_INSTALLER_PAYLOAD", payload.string()},
            {"VERNA_LIFT_TEST_INSTALLER_PACKAGE", kPackageId},
            {"VERNA_LIFT_TEST_INSTALLER_VERSION", version},
            {"VERNA_LIFT_TEST_INSTALLER_BUILD", build}};
  }

  std::filesystem::path payloadFolder(const std::string& generation) const {
    return root() / "payloads" / generation;
  }

  // Writes both generations as installer payloads, installs the old one over the old installation as
  // the installer records an install (its uninstall entry, version 1.3.0 build 130, the application's
  // own), and signs the installer for the stage.
  bool prepareInstaller() {
    for (const auto& [path, bytes] : oldTree()) {
      if (bytes == "<dir>") {
        makeFolders(payloadFolder("old") / path);
      } else {
        makeFolders((payloadFolder("old") / path).parent_path());
        testing::WriteText(payloadFolder("old") / path, bytes);
      }
    }
    for (const PayloadFile& file : newPayload()) {
      makeFolders((payloadFolder("new") / file.path).parent_path());
      testing::WriteText(payloadFolder("new") / file.path, file.data);
    }
    ::chmod((payloadFolder("old") / executable()).c_str(), 0755);
    ::chmod((payloadFolder("new") / executable()).c_str(), 0755);
    Program install(reaper_, {{VERNA_LIFT_TEST_INSTALLER_PROGRAM, "/VERYSILENT", "/DIR=" + target_.string(),
                               "/LOG=" + (root() / "old-install.log").string()},
                              std::nullopt,
                              installerEnvironment("ok", payloadFolder("old"), "1.3.0", "130"),
                              false});
    const std::filesystem::path signedInstaller = root() / "installer.signed";
    if (install.awaitEnd() != ProcessEnd::Exited(0) ||
        !signing_.sign(VERNA_LIFT_TEST_INSTALLER_PROGRAM, signedInstaller.string())) {
      return false;
    }
    installer_ = testing::ReadText(signedInstaller);
    installerSigner_ = trust::OpenFixedExecutable(signedInstaller.string()).signerCertificateSha256;
    std::filesystem::remove(signedInstaller);
    return !installerSigner_.empty();
  }

  // A "windows" release of the signed test installer, installing the new program silently into the
  // installation it inherits and relaunching it.
  StagedArtifact installerArtifact() const {
    const auto text = [](const std::string& value) { return MakeJsonString(value); };
    const JsonValue inno = MakeJsonObject({
        {"inheritInstallDirectory", MakeJsonBool(true)},
        {"relaunchAfterInstall", MakeJsonBool(true)},
        {"installedExecutableRelativePath", text(executable())},
        {"installedExecutableSha256", text(trust::Sha256Hex(newProgram_))},
        {"logFileName", text("glowmere-install.log")},
        {"requiresElevation", text("always")},
        {"silentArgs", MakeJsonArray({text("/VERYSILENT"), text("/SUPPRESSMSGBOXES"), text("/NORESTART")})},
        {"authenticode", MakeJsonObject({{"required", MakeJsonBool(true)},
                                         {"sha256Thumbprints", MakeJsonArray({text(installerSigner_)})}})},
    });
    return {"innoInstaller",
            "installer.exe",
            installer_,
            "windows",
            MakeJsonObject({{"strategy", text("innoInstaller")}, {"inno", inno}}),
            {}};
  }

  void writeOldInstallation() const {
    for (const auto& [path, bytes] : oldTree()) {
      if (bytes == "<dir>") {
        makeFolders(target_ / path);
      } else {
        testing::WriteText(target_ / path, bytes);
      }
    }
    ::chmod((target_ / executable()).c_str(), 0755);
  }

  void makeFolders(const std::filesystem::path& folder) const {
    std::filesystem::create_directories(folder);
    for (std::filesystem::path step = folder; step != root() && step != user_.home();
         step = step.parent_path()) {
      ::chmod(step.c_str(), 0755);
    }
  }

  // A copy of verna-lift-fake-app with `build` appended, signed by the test publisher.
  std::string signedApp(const std::string& build) const {
    const std::filesystem::path plain = root() / ("app-" + std::to_string(::getpid()) + ".plain");
    const std::filesystem::path signedFile = plain.string() + ".signed";
    std::filesystem::copy_file(VERNA_LIFT_FAKE_APP_PROGRAM, plain,
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream(plain, std::ios::app | std::ios::binary) << build;
    const bool signedOk = signing_.sign(plain.string(), signedFile.string());
    std::string bytes = signedOk ? testing::ReadText(signedFile) : std::string();
    std::filesystem::remove(plain);
    std::filesystem::remove(signedFile);
    return bytes;
  }

  std::string applicationSigner() const {
    return kind_ == Kind::portable ? trust::Sha256Hex(oldProgram_) : std::string(testing::kPublisher);
  }

  std::string policyText() const {
    const auto text = [](const std::string& value) { return MakeJsonString(value); };
    const auto signer = [&](const std::string& kind, const std::string& value) {
      return MakeJsonObject({{"kind", text(kind)}, {"value", text(value)}});
    };
    const bool portable = kind_ == Kind::portable;
    JsonArray installRoots;
    if (!portable) {
      installRoots.push_back(text((root() / "opt").string()));
    }
    return SerializeCanonicalJson(MakeJsonObject({
        {"policyVersion", MakeJsonInteger(3)},
        {"policyId", text(portable ? "glowmere-user" : "glowmere-stable")},
        {"applicationPackageId", text(kPackageId)},
        {"helperServiceId", text("hoistwarden")},
        {"allowedApplicationSigner", portable ? signer("sha256", applicationSigner())
                                              : signer("authenticodePublisher", testing::kPublisher)},
        {"allowedHelperSigner", portable ? signer("sha256", trust::Sha256Hex(testing::ReadText(helper())))
                                         : signer("authenticodePublisher", testing::kPublisher)},
        {"allowedTargetClasses",
         MakeJsonArray({text(portable ? "sameUserWritable" : "applicationDirectory")})},
        {"allowedInstallRoots", MakeJsonArray(std::move(installRoots))},
        {"releaseRootPublicKeys",
         MakeJsonArray({MakeJsonObject({{"keyId", text(ReleaseKey::kKeyId)},
                                        {"algorithm", text("ed25519")},
                                        {"publicKeyBase64", text(releaseKey_.publicKeyBase64())}})})},
        {"allowedStrategies",
         MakeJsonArray({kind_ == Kind::protectedInstaller
                            ? MakeJsonObject({{"strategy", text("verifiedInstallerHandoff")},
                                              {"provider", text("windowsInno")}})
                            : MakeJsonObject({{"strategy", text("directoryReplace")},
                                              {"provider", text("platformDirectory")}})})},
        {"minimumHelperProtocolVersion", MakeJsonInteger(1)},
    }));
  }

  // The JSON object stored for `transactionId` in the file `name`: a registry value below the test
  // root, or a file of the user's portable store.
  std::optional<JsonValue> storedJson(const std::string& transactionId, const std::string& name) const {
    const std::filesystem::path base = kind_ == Kind::portable ? user_.home() : root() / "var/lib/verna-lift";
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(base, error)) {
      const std::string path = entry.path().string();
      const std::string file = entry.path().filename().string();
      // Not the transaction's endpoint record, which lies in a key named after the transaction too.
      if (!entry.is_regular_file() || path.find("/" + transactionId + "/") == std::string::npos ||
          path.find("TransactionEndpoints") != std::string::npos || file != name) {
        continue;
      }
      const std::string bytes = testing::ReadText(entry.path());
      const std::size_t open = bytes.find('{');
      const std::size_t close = bytes.rfind('}');
      if (open != std::string::npos && close != std::string::npos) {
        return ParseJson(bytes.substr(open, close - open + 1));
      }
    }
    return std::nullopt;
  }

  static constexpr std::size_t kSmallFilesPerFolder = 100;
  static std::string SmallFileFolder(std::size_t index) {
    return "many/folder" + std::to_string(index / kSmallFilesPerFolder);
  }

  Kind kind_;
  std::size_t bulkBytes_;
  std::size_t smallFiles_;
  testing::SigningWorld signing_;
  testing::ThrowawayUser user_;
  ChildReaper reaper_;
  ReleaseKey releaseKey_;
  std::filesystem::path target_;
  std::filesystem::path helperFolder_;
  std::string oldProgram_;
  std::string newProgram_;
  // The signed test installer and its signer's thumbprint (installer worlds).
  std::string installer_;
  std::string installerSigner_;
  std::string installerMode_ = "ok";
  bool ready_ = false;
};

}  // namespace hoistwarden::e2e
