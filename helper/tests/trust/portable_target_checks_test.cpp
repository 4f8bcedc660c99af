/*
 * Exercises how a portable install target takes over the staged identity marker, whether a folder
 * counts as the calling program's own writable root, and which event row a directory access class
 * gets. The marker tests pair a target and a stage folder in a scratch directory with a provenance
 * list, run one adoption and compare the returned text, then look at what is left on disk. The
 * root tests run the check as a throwaway user inside three nested event scopes, so their result
 * joins the refusal message with the event ids in the order they were recorded.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/failure_event_scope.h"
#include "core/native_install_authorization_error.h"
#include "core/stage_provenance.h"
#include "recording_event_sink.h"
#include "scratch_directory.h"
#include "throwaway_user.h"
#include "trust/exact_writable_caller_root.h"
#include "trust/helper_policy_services.h"
#include "trust/install_identity_marker_adoption.h"
#include "trust/install_request_checks.h"

namespace hoistwarden::trust {
namespace {

using testing::ScratchDirectory;

constexpr const char* kPackage = "app.glowmere.desktop";
constexpr const char* kMarker = R"({"packageId":"app.glowmere.desktop","schemaVersion":1})";
// Same shape as kMarker with another package id, so a refusal of it rests on content and not on
// broken JSON.
constexpr const char* kOtherMarker = R"({"packageId":"app.other","schemaVersion":1})";
constexpr const char* kTransaction = "3a9d1c7e-52b4-4f08-9e61-c0b2a4d8f317";

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The marker entry must stay last: tests reach it through entries.back() and drop it with
// pop_back(). Its length and digest are computed from the argument, so passing kMarker matches the
// file that SetUp stages.
core::StageProvenance ProvenanceOf(std::string_view marker) {
  core::StageProvenance provenance;
  // The stage never holds an app.exe, yet adoption succeeds with this entry present, so entries
  // other than the marker are not matched against the stage here.
  provenance.entries.push_back({"app.exe", "file", 3, std::string(64, 'e'), ""});
  provenance.entries.push_back({std::string(kInstallIdentityMarkerName), "file",
                                static_cast<std::int64_t>(marker.size()), Sha256Hex(marker), ""});
  return provenance;
}

// The outcome of an adoption: "adopted" or the message.
std::string Adopt(const std::filesystem::path& target, const std::filesystem::path& stage,
                  const core::StageProvenance& provenance, const std::string& expected = Sha256Hex(kMarker)) {
  // Success and refusal both come back as one string, which lets a table row state either outcome
  // in a single field.
  try {
    AdoptInstallIdentityMarker(target.string(), stage.string(), kPackage, expected, kTransaction, provenance);
    return "adopted";
  } catch (const std::exception& error) {
    return error.what();
  }
}

// Each test starts with an empty target and a stage that holds only the marker, in a scratch
// directory of its own.
class InstallIdentityMarkerAdoption : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(target());
    std::filesystem::create_directories(stage());
    WriteFile(stage() / kInstallIdentityMarkerName, kMarker);
  }
  std::filesystem::path target() const { return scratch_.path() / "app"; }
  std::filesystem::path stage() const { return scratch_.path() / "stage"; }

  ScratchDirectory scratch_;
};

TEST_F(InstallIdentityMarkerAdoption, GivesATargetWithoutMarkerTheStagedOneAndLeavesNoTemporaryFile) {
  EXPECT_EQ(Adopt(target(), stage(), ProvenanceOf(kMarker)), "adopted");
  EXPECT_EQ(ReadFile(target() / kInstallIdentityMarkerName), kMarker);
  // Listing the whole folder, instead of looking up one name, catches a leftover temporary file
  // whatever it is called.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(target())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{std::string(kInstallIdentityMarkerName)});
  SCOPED_TRACE("adopting again only verifies it");
  // The target now holds the marker from the first call, so this run takes the path for an already
  // installed one.
  EXPECT_EQ(Adopt(target(), stage(), ProvenanceOf(kMarker)), "adopted");
}

TEST_F(InstallIdentityMarkerAdoption, RefusesMarkersThatProveNothing) {
  struct Row {
    const char* name;
    core::StageProvenance provenance;
    std::string installed;  // the target's marker before, empty for none
    std::string expected;
  };
  core::StageProvenance wrongLength = ProvenanceOf(kMarker);
  // The digest stays right and only the length is off by one, so the length has to be compared by
  // itself.
  wrongLength.entries.back().length += 1;
  core::StageProvenance asLink = ProvenanceOf(kMarker);
  asLink.entries.back().target = "elsewhere";
  core::StageProvenance withoutMarker = ProvenanceOf(kMarker);
  // Leaves just the app.exe entry, so the list is not empty but still has nothing to say about the
  // marker.
  withoutMarker.entries.pop_back();
  const std::vector<Row> rows = {
      {"installed marker of another package", ProvenanceOf(kMarker), kOtherMarker,
       "installed target identity marker mismatch"},
      {"no provenance entries", {}, "", "staged install identity marker is not uniquely provenance-bound"},
      {"provenance without the marker", withoutMarker, "",
       "staged install identity marker is not uniquely provenance-bound"},
      {"provenance of another length", wrongLength, "",
       "staged install identity marker is not provenance-bound"},
      {"provenance naming a link", asLink, "", "staged install identity marker is not provenance-bound"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Clears what the previous row left; remove() merely returns false when there is no such file,
    // as in the first row.
    std::filesystem::remove(target() / kInstallIdentityMarkerName);
    if (!row.installed.empty()) {
      WriteFile(target() / kInstallIdentityMarkerName, row.installed);
    }
    EXPECT_EQ(Adopt(target(), stage(), row.provenance), row.expected);
    // A refusal must not change the target: a marker exists afterwards exactly when the row had
    // put one there.
    EXPECT_EQ(std::filesystem::exists(target() / kInstallIdentityMarkerName), !row.installed.empty());
    if (!row.installed.empty()) {
      EXPECT_EQ(ReadFile(target() / kInstallIdentityMarkerName), row.installed) << "kept as it was";
    }
  }
  SCOPED_TRACE("a proof of another digest");
  // Stage and provenance agree with each other here, and only the digest the caller expects
  // differs.
  EXPECT_EQ(Adopt(target(), stage(), ProvenanceOf(kMarker), std::string(64, 'f')),
            "staged install identity marker digest mismatch");
  SCOPED_TRACE("a stage without a marker");
  std::filesystem::remove(stage() / kInstallIdentityMarkerName);
  EXPECT_EQ(Adopt(target(), stage(), ProvenanceOf(kMarker)), install_request_message::kMetadataUnavailable);
  SCOPED_TRACE("a target that is no directory");
  // The staged marker was deleted for the step before. It has to be back, or the next call could
  // fail over the stage and not over the missing target.
  WriteFile(stage() / kInstallIdentityMarkerName, kMarker);
  std::filesystem::remove_all(target());
  EXPECT_EQ(Adopt(target(), stage(), ProvenanceOf(kMarker)),
            "portable install root is unavailable for identity adoption");
}

// The caller's directory checks as the throwaway user, inside the scopes the authorizer opens: its
// target phase (row 28) within the authorization (row 24), with the inner row the checks move.
class ExactWritableCallerRoot : public ::testing::Test {
 protected:
  // A skip in SetUp also keeps the test body from running, so no test goes on without the user.
  void SetUp() override {
    if (!user_.made()) {
      GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
    }
    std::filesystem::create_directories(target() / "bin");
    // The folders are created by the account running the tests, so they are handed to the
    // throwaway user. The explicit 0755 makes the starting mode independent of the umask.
    for (const std::filesystem::path& folder : {parent(), target(), target() / "bin"}) {
      ::chown(folder.c_str(), user_.uid(), user_.gid());
      ::chmod(folder.c_str(), 0755);
    }
  }
  std::filesystem::path parent() const { return user_.home() / "programs"; }
  std::filesystem::path target() const { return parent() / "Glowmere"; }

  // "<message> <events>" of the check for a caller running `program`.
  std::string check(const std::filesystem::path& program) const {
    // Everything in the closure belongs to the run as the throwaway user, including getpid(), so
    // the pidfd names the process that performs the check.
    return user_.run([&] {
      // The sink is declared outside the try block and so outlives the scopes. They unwind
      // innermost first and before the handler body runs, which is why a refusal ends in the inner
      // row, then 1028, then 1024.
      testing::RecordingEventSink sink;
      std::string outcome = "accepted";
      try {
        core::FailureEventScope authorization(24);
        core::FailureEventScope phase(28);
        core::FailureEventScope inner(30);
        const platform::OwnedHandle caller(testing::OpenPidfd(::getpid()));
        // Handing over the address of inner.row lets the check move the row while it works: the
        // scope starts at 30, yet the refusals below report 1032, 1033 or 1034 for it.
        VerifyExactWritableCallerRoot(target().string(), program.string(), caller.get(), &inner.row);
      } catch (const std::exception& error) {
        outcome = error.what();
      }
      for (const testing::RecordedEvent& event : sink.events) {
        outcome += " " + std::to_string(event.id);
      }
      return outcome;
    });
  }

  testing::ThrowawayUser user_;
};

TEST_F(ExactWritableCallerRoot, ReportsEachRefusalWithItsEvents) {
  // The refusals share this one message, so only the event ids tell the causes apart. An id is
  // 1000 plus the row, for example 1028 for row 28.
  const std::string refused = "portable target is not the exact writable caller application root";
  EXPECT_EQ(check(target() / "glowmere"), "accepted");
  // The bin folder exists and belongs to the user, so the refusal comes from the program not lying
  // directly in the target.
  EXPECT_EQ(check(target() / "bin/glowmere"), refused + " 1032 1028 1024");
  ::chmod(parent().c_str(), 0555);
  // With 0555 the parent has lost write permission while the target is unchanged. Event 1041
  // matches row 41, and the inner row moves to 34.
  EXPECT_EQ(check(target() / "glowmere"), refused + " 1041 1034 1028 1024");
  ::chmod(parent().c_str(), 0755);
  ::chmod(target().c_str(), 0311);
  // Mode 0311 leaves the owner write and search but takes away read. The parent is writable again,
  // so the inner row is now 33, for the target itself.
  EXPECT_EQ(check(target() / "glowmere"), refused + " 1041 1033 1028 1024");
  // This step comes last because it destroys the folder the earlier checks need. A missing target
  // reports 1036 where a denied one reports 1041, with the same inner row 33.
  std::filesystem::remove_all(target());
  EXPECT_EQ(check(target() / "glowmere"), refused + " 1036 1033 1028 1024");
}

TEST(DirectoryAccessFailureEvent, NamesTheRowOfEachClass) {
  // Classes 1 to 6 map to the class plus 35, so 6 gives 41. Class 9 lies outside that run and
  // shares row 40 with class 5.
  const std::vector<std::pair<int, std::size_t>> rows = {{1, 36}, {2, 37}, {3, 38}, {4, 39},
                                                         {5, 40}, {6, 41}, {9, 40}};
  for (const auto& [accessClass, row] : rows) {
    EXPECT_EQ(DirectoryAccessFailureEvent(accessClass), row) << accessClass;
  }
}

}  // namespace
}  // namespace hoistwarden::trust
