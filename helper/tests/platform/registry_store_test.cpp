/*
 * Checks a registry kept as files: a key is a directory under its view, a value is a ".value" file
 * in it, and the key's descriptor is in ".security". The first tests cover paths, descriptors and
 * values. The later ones, compiled only when HOISTWARDEN_TEST_ROOTS is set, kill or interrupt a
 * writer between building something under a temporary name and renaming it into place. After that
 * a reader must find the old state or the whole new one, and the left-overs must not stop the next
 * writer.
 */
#include "platform/registry_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system_calls.h"
#include "platform/process_start_identity.h"
#include "platform/registry_key_security.h"
#include "platform/registry_subkey.h"
#include "platform/sddl.h"
#include "platform/sid.h"
#include "platform/test_build_hooks.h"
#include "scratch_directory.h"
#include "system_call_kill.h"
#include "test_build_hook_table.h"

namespace hoistwarden::platform {
namespace {

// A key descriptor the running user can apply: the protected endpoint form when root, else the same
// shape owned by the user.
SecurityDescriptor ReadableKeyDescriptor() {
  // Giving a directory to another owner needs root, so an ordinary user's run names that user and
  // group instead. The owner's text is used twice, as the owner and in the entry that grants full
  // access.
  const std::string owner = ::geteuid() == 0 ? "BA" : *SidToText(SidOfUser(::geteuid()));
  const std::string group = ::geteuid() == 0 ? "BA" : *SidToText(SidOfGroup(::getegid()));
  return *ParseSddl("O:" + owner + "G:" + group + "D:P(A;;KA;;;SY)(A;;KA;;;" + owner + ")(A;;KR;;;AU)");
}

// Gives every test an empty registry in its own scratch directory. The helpers work in the 64-bit
// view, and `keyDirectory` takes the same key with slashes so that a test can look at or plant
// files behind the store's back.
class RegistryStoreTest : public ::testing::Test {
 protected:
  std::string root() const { return (scratch_.path() / "registry").string(); }
  std::filesystem::path keyDirectory(const std::string& relative) const {
    return scratch_.path() / "registry" / "HKLM" / "view64" / relative;
  }
  // A failed creation is recorded but does not stop the test, so the returned key may then be
  // invalid.
  OwnedRegKey create(std::string_view path, bool& created) {
    OwnedRegKey key;
    EXPECT_EQ(CreateRegistryKey(root(), RegistryView::view64, path, ReadableKeyDescriptor(), key, created,
                                SystemUserAccounts()),
              0);
    return key;
  }
  OwnedRegKey create(std::string_view path) {
    bool created = false;
    return create(path, created);
  }
  // Any error gives nullopt, also for a value longer than 1024 bytes; values checked through this
  // helper must stay below that.
  std::optional<std::string> read(const OwnedRegKey& key, std::string_view name) {
    RegistryValue value;
    if (ReadRegistryValue(key, name, 1024, value) != 0) {
      return std::nullopt;
    }
    return value.bytes;
  }

  testing::ScratchDirectory scratch_;
};

TEST_F(RegistryStoreTest, KeysAreDirectoriesOfTheirViewWithTheCreationDisposition) {
  bool created = false;
  create("SOFTWARE\\VernaLift\\Endpoints", created);
  EXPECT_TRUE(created);
  // The same path again succeeds as well, and only `created` tells that the key was already there.
  create("SOFTWARE\\VernaLift\\Endpoints", created);
  EXPECT_FALSE(created);
  EXPECT_TRUE(std::filesystem::is_directory(keyDirectory("SOFTWARE/VernaLift/Endpoints")));

  OwnedRegKey key;
  // The key was made in the 64-bit view, so the 32-bit view must not find it.
  EXPECT_EQ(OpenRegistryKey(root(), RegistryView::view32, "SOFTWARE\\VernaLift", key), ENOENT);
  EXPECT_EQ(OpenRegistryKey(root(), RegistryView::view64, "SOFTWARE\\Missing", key), ENOENT);
  EXPECT_EQ(OpenRegistryKey(root(), RegistryView::view64, "SOFTWARE\\VernaLift", key), 0);
  std::vector<std::string> names;
  // A value is put beside the subkey to show that the listing leaves value files out.
  ASSERT_EQ(SetRegistryValue(key, "Other", kRegSz, "x"), 0);
  ASSERT_EQ(ListRegistrySubkeys(key, names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"Endpoints"});
}

TEST_F(RegistryStoreTest, RefusesComponentsThatLeaveTheKeyAndLinksOnTheWay) {
  create("SOFTWARE\\Real");
  OwnedRegKey key;
  bool created = false;
  // The rows are a step up, the key itself, an empty component in the middle, a slash inside a
  // component, an empty path and an empty last component. Opening and creating must refuse the
  // same ones.
  for (const std::string_view path :
       {"SOFTWARE\\..\\x", "SOFTWARE\\.", "SOFTWARE\\\\x", "a/b", "", "SOFTWARE\\"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(OpenRegistryKey(root(), RegistryView::view64, path, key), EINVAL);
    EXPECT_EQ(CreateRegistryKey(root(), RegistryView::view64, path, ReadableKeyDescriptor(), key, created,
                                SystemUserAccounts()),
              EINVAL);
  }
  // A link to a key is not a key directory: the open that refuses to follow it reports ENOTDIR.
  std::filesystem::create_directory_symlink(keyDirectory("SOFTWARE/Real"), keyDirectory("SOFTWARE/Link"));
  EXPECT_EQ(OpenRegistryKey(root(), RegistryView::view64, "SOFTWARE\\Link", key), ENOTDIR);
  // Here the link is in the middle of the path, so creation must not build a key behind it.
  EXPECT_EQ(CreateRegistryKey(root(), RegistryView::view64, "SOFTWARE\\Link\\x", ReadableKeyDescriptor(), key,
                              created, SystemUserAccounts()),
            ENOTDIR);
}

TEST_F(RegistryStoreTest, ANewKeyKeepsItsDescriptorAndGetsItsOwnerAndMode) {
  const OwnedRegKey key = create("SOFTWARE\\VernaLift");
  RegistryKeySecurity security;
  ASSERT_EQ(ReadRegistryKeySecurity(key, security), 0);
  EXPECT_EQ(FormatSddl(security.stored), FormatSddl(ReadableKeyDescriptor()));
  EXPECT_EQ(security.real.uid, ::geteuid());
  // Full access for the owner gives 7, and the read right of AU gives 5 to both group and others.
  EXPECT_EQ(security.real.mode, 0755u);

  // The stored descriptor comes from this file alone: without it the read fails with ENODATA
  // instead of deriving one from the mode, and text that does not parse gives EINVAL.
  std::filesystem::remove(keyDirectory("SOFTWARE/VernaLift/.security"));
  EXPECT_EQ(ReadRegistryKeySecurity(key, security), ENODATA);
  std::ofstream(keyDirectory("SOFTWARE/VernaLift/.security")) << "O:BAG:BAD:P(X;;KA;;;SY)";
  EXPECT_EQ(ReadRegistryKeySecurity(key, security), EINVAL);
}

TEST(RegistryKeySecurity, EndpointDescriptorMapsToRootOwnedModesAndBack) {
  struct Row {
    const char* sddl;
    std::optional<std::uint32_t> mode;
  };
  // Rights of AU or BU go into both the group and the others digit: KR gives 5 twice, hence 0755,
  // and 0x2 gives 2 twice, hence 0722. A deny entry cannot be put into mode bits, so that
  // descriptor has no mapping.
  for (const Row& row : {Row{"O:BAG:BAD:P(A;;KA;;;SY)(A;;KA;;;BA)(A;;KR;;;AU)", 0755},
                         Row{"O:BAG:BAD:P(A;;KA;;;SY)(A;;KA;;;BA)", 0700},
                         Row{"O:BAG:BAD:P(A;;KA;;;SY)(A;;KA;;;BA)(A;;0x2;;;BU)", 0722},
                         Row{"O:BAG:BAD:P(A;;KA;;;SY)(D;;KA;;;BU)", std::nullopt}}) {
    SCOPED_TRACE(row.sddl);
    const std::optional<PosixSecurity> security =
        KeyPosixSecurityFromDescriptor(*ParseSddl(row.sddl), SystemUserAccounts());
    ASSERT_EQ(security.has_value(), row.mode.has_value());
    if (security) {
      EXPECT_EQ(security->uid, 0u);
      EXPECT_EQ(security->gid, 0u);
      EXPECT_EQ(security->mode, *row.mode);
    }
  }
  // The way back is no exact inverse: BA as owner became uid 0 above, while uid 0 is written as
  // SY.
  const PosixSecurity rootKey{.uid = 0, .gid = 0, .mode = 0755, .directory = true, .accessAcl = false};
  EXPECT_EQ(FormatSddl(DeriveKeySecurityDescriptor(rootKey)),
            "O:SYG:BAD:P(A;;KA;;;SY)(A;;KA;;;BA)(A;;KR;;;AU)");
  // Ids without a well-known name are written as S-1-22-1-<uid> and S-1-22-2-<gid>. Each 7 in the
  // mode becomes KA, and SY gets its entry although no digit stands for it.
  const PosixSecurity userKey{.uid = 1234, .gid = 99, .mode = 01777, .directory = true, .accessAcl = false};
  EXPECT_EQ(
      FormatSddl(DeriveKeySecurityDescriptor(userKey)),
      "O:S-1-22-1-1234G:S-1-22-2-99D:(A;;KA;;;SY)(A;;KA;;;S-1-22-1-1234)(A;;KA;;;S-1-22-2-99)(A;;KA;;;AU)");
}

TEST_F(RegistryStoreTest, ValuesCarryTheirTypeAndAreReplacedWhole) {
  const OwnedRegKey key = create("SOFTWARE\\VernaLift");
  RegistryValue value;
  EXPECT_EQ(ReadRegistryValue(key, "Record", 1024, value), ENOENT);
  // The explicit length keeps the zero byte and what follows it; a plain literal would end after
  // "a".
  ASSERT_EQ(SetRegistryValue(key, "Record", kRegBinary, std::string("a\0b", 3)), 0);
  ASSERT_EQ(ReadRegistryValue(key, "Record", 1024, value), 0);
  EXPECT_EQ(value.type, kRegBinary);
  EXPECT_EQ(value.bytes, std::string("a\0b", 3));
  ASSERT_EQ(SetRegistryValue(key, "Record", kRegDword, "wxyz"), 0);
  // The limit counts the value's own bytes: four bytes fit a limit of 4, and a limit of 3 gives
  // EFBIG rather than a shortened value.
  ASSERT_EQ(ReadRegistryValue(key, "Record", 4, value), 0);
  EXPECT_EQ(value.type, kRegDword);
  EXPECT_EQ(value.bytes, "wxyz");
  EXPECT_EQ(ReadRegistryValue(key, "Record", 3, value), EFBIG);

  // The next entries are planted past the store. A file of two bytes is no whole value and must be
  // reported as an error, not as short data.
  std::ofstream(keyDirectory("SOFTWARE/VernaLift/Short.value")) << "ab";
  EXPECT_EQ(ReadRegistryValue(key, "Short", 1024, value), EIO);
  // A plain open of a FIFO for reading waits for a writer, so a reader that does not guard against
  // that would hang here.
  ASSERT_EQ(::mkfifo(keyDirectory("SOFTWARE/VernaLift/Fifo.value").c_str(), 0644), 0);
  EXPECT_EQ(ReadRegistryValue(key, "Fifo", 1024, value), EINVAL);
  // The link leads to a valid value, so the refusal can only come from the link itself.
  std::filesystem::create_symlink(keyDirectory("SOFTWARE/VernaLift/Record.value"),
                                  keyDirectory("SOFTWARE/VernaLift/Linked.value"));
  EXPECT_EQ(ReadRegistryValue(key, "Linked", 1024, value), ELOOP);
  EXPECT_EQ(SetRegistryValue(key, "../x", kRegSz, "x"), EINVAL);
}

#if HOISTWARDEN_TEST_ROOTS
// A writer killed between flushing the new value and renaming it over the old one leaves the old value
// readable and whole; the next writer replaces it despite the left-over ".next" file.
TEST_F(RegistryStoreTest, AWriterKilledBetweenFlushAndRenameLeavesTheOldValue) {
  const OwnedRegKey key = create("SOFTWARE\\VernaLift");
  ASSERT_EQ(SetRegistryValue(key, "Record", kRegBinary, "old value"), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The hook is set in the child, whose memory is a copy, so the parent's own write further down
    // is not killed.
    testing::SetTestBuildHook(TestBuildHookPoint::betweenRegistryValueFlushAndRename,
                              [](const std::string&) { ::raise(SIGKILL); });
    (void)SetRegistryValue(key, "Record", kRegBinary, std::string(100000, 'n'));
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Death by SIGKILL proves that the hook was reached; a write that ran past it would have ended
  // with exit code 0.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_TRUE(std::filesystem::exists(keyDirectory("SOFTWARE/VernaLift/Record.value.next")));
  EXPECT_EQ(read(key, "Record"), "old value");

  ASSERT_EQ(SetRegistryValue(key, "Record", kRegBinary, "new value"), 0);
  EXPECT_EQ(read(key, "Record"), "new value");
  EXPECT_FALSE(std::filesystem::exists(keyDirectory("SOFTWARE/VernaLift/Record.value.next")));
}

// Adds a creator that dies at a chosen key, a look at the temporary directories it leaves, and a
// check that a key is whole. The helpers assert inside void functions, so a failure there ends the
// helper but not the test that called it.
class RegistryKeyCreationTest : public RegistryStoreTest {
 protected:
  // Creates `path` in a child that is killed once the key named `killedAt` is built, before it gets
  // its name.
  void createKilledAt(std::string_view path, const std::string& killedAt) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      testing::SetTestBuildHook(TestBuildHookPoint::betweenRegistryKeyBuildAndRename,
                                [&](const std::string& name) {
                                  // The hook runs for each key built along the path. With
                                  // "Endpoints" as the name, SOFTWARE and VernaLift are put in
                                  // place first and the kill comes at the third key.
                                  if (name == killedAt) {
                                    ::raise(SIGKILL);
                                  }
                                });
      OwnedRegKey key;
      bool created = false;
      (void)CreateRegistryKey(root(), RegistryView::view64, path, ReadableKeyDescriptor(), key, created,
                              SystemUserAccounts());
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  }
  // The names below a key's directory that belong to keys under construction.
  std::vector<std::string> keysUnderConstruction(const std::string& relative) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(keyDirectory(relative))) {
      // A backslash separates the components of a path, so a key created by path cannot have a
      // name with this prefix.
      if (entry.path().filename().string().starts_with(".new-key\\")) {
        names.push_back(entry.path().filename().string());
      }
    }
    return names;
  }
  // The key exists with its descriptor in ".security" and the owner and mode it gives.
  void expectComplete(std::string_view path) {
    OwnedRegKey key;
    ASSERT_EQ(OpenRegistryKey(root(), RegistryView::view64, path, key), 0);
    RegistryKeySecurity security;
    ASSERT_EQ(ReadRegistryKeySecurity(key, security), 0);
    EXPECT_EQ(FormatSddl(security.stored), FormatSddl(ReadableKeyDescriptor()));
    // The owner and mode are worked out from the descriptor again and compared with the directory,
    // so a key that has its ".security" file but not yet its mode or owner would fail.
    const std::optional<PosixSecurity> expected =
        KeyPosixSecurityFromDescriptor(ReadableKeyDescriptor(), SystemUserAccounts());
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(security.real.uid, expected->uid);
    EXPECT_EQ(security.real.gid, expected->gid);
    EXPECT_EQ(security.real.mode, expected->mode);
    EXPECT_FALSE(security.real.accessAcl);
  }
};

// A creator killed with the key built but not yet named leaves no key and no key the next creator
// stumbles over: the left-over temporary directory is not listed, and the next creation makes the key
// whole.
TEST_F(RegistryKeyCreationTest, ACreatorKilledBeforeTheRenameLeavesNoKey) {
  // The key above is made beforehand, so the creator has just one key to build and its left-over
  // lies in SOFTWARE.
  create("SOFTWARE");
  createKilledAt("SOFTWARE\\VernaLift", "VernaLift");
  OwnedRegKey key;
  EXPECT_EQ(OpenRegistryKey(root(), RegistryView::view64, "SOFTWARE\\VernaLift", key), ENOENT);
  EXPECT_EQ(keysUnderConstruction("SOFTWARE").size(), 1u);
  ASSERT_EQ(OpenRegistryKey(root(), RegistryView::view64, "SOFTWARE", key), 0);
  std::vector<std::string> names;
  ASSERT_EQ(ListRegistrySubkeys(key, names), 0);
  EXPECT_TRUE(names.empty());

  bool created = false;
  create("SOFTWARE\\VernaLift", created);
  EXPECT_TRUE(created);
  expectComplete("SOFTWARE\\VernaLift");
  // The listing must name the finished key alone, whether or not the left-over directory is still
  // there.
  ASSERT_EQ(ListRegistrySubkeys(key, names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"VernaLift"});
}

// Killed while building the key below, the creator has already put the key above in place, complete.
TEST_F(RegistryKeyCreationTest, AKeyThatGotItsNameIsComplete) {
  createKilledAt("SOFTWARE\\VernaLift\\Endpoints", "Endpoints");
  expectComplete("SOFTWARE");
  expectComplete("SOFTWARE\\VernaLift");
  OwnedRegKey key;
  EXPECT_EQ(OpenRegistryKey(root(), RegistryView::view64, "SOFTWARE\\VernaLift\\Endpoints", key), ENOENT);
  EXPECT_TRUE(keysUnderConstruction("SOFTWARE").empty());
}

// A key another creator names first is opened as it is, and the one built meanwhile is removed.
TEST_F(RegistryKeyCreationTest, AKeyMadeMeanwhileIsOpenedExisting) {
  create("SOFTWARE");
  bool otherStarted = false;
  bool otherCreated = false;
  testing::SetTestBuildHook(TestBuildHookPoint::betweenRegistryKeyBuildAndRename, [&](const std::string&) {
    // The nested creation reaches the same hook. The flag is set before it starts, or the hook
    // would call itself without end.
    if (!otherStarted) {
      otherStarted = true;
      create("SOFTWARE\\VernaLift", otherCreated);
    }
  });
  // Starting from true, the false expected below shows that the call really set it.
  bool created = true;
  const OwnedRegKey key = create("SOFTWARE\\VernaLift", created);
  // The hook belongs to this process and refers to local variables, so it has to be cleared before
  // they go out of scope.
  testing::SetTestBuildHook(TestBuildHookPoint::betweenRegistryKeyBuildAndRename, {});
  EXPECT_TRUE(otherCreated);
  EXPECT_FALSE(created);
  EXPECT_TRUE(keysUnderConstruction("SOFTWARE").empty());
  // Writing through the returned key and finding the file under the key's name shows that the
  // handle is for the other creator's directory, not for the one that was removed.
  ASSERT_EQ(SetRegistryValue(key, "Record", kRegSz, "x"), 0);
  EXPECT_TRUE(std::filesystem::exists(keyDirectory("SOFTWARE/VernaLift/Record.value")));
  expectComplete("SOFTWARE\\VernaLift");
}

// A subkey killed at any system call of its creation is either missing or there with its descriptor
// and every first value: never a key without them. What the killed creator left is removed once it is
// gone, and the subkey can then be created.
TEST_F(RegistryKeyCreationTest, ASubkeyIsPublishedWithItsFirstValuesOrNotAtAll) {
  const OwnedRegKey parent = create("SOFTWARE\\VernaLift");
  const std::vector<NamedRegistryValue> values = {{"Record", kRegBinary, std::string(1000, 'r')},
                                                  {"Kind", kRegSz, "first"}};
  // A failed creation is reported by exit code 3. This ends the calling process, so it may only
  // run in a child.
  const auto createSubkey = [&] {
    OwnedRegKey key;
    if (CreateRegistrySubkey(parent, "Txn", ReadableKeyDescriptor(), values, key, SystemUserAccounts(),
                             std::nullopt) != 0) {
      ::_exit(3);
    }
  };
  int missing = 0;
  int published = 0;
  int killAt = 1;
  // Each round kills the creation one system call later than the round before, until a creation
  // finishes before its kill comes. The bound of 2000 stops a creation that never gets there.
  for (;; ++killAt) {
    ASSERT_LT(killAt, 2000) << "the creation never finished";
    const testing::SystemCallKillEnd end = testing::SystemCallKill(createSubkey, killAt);
    ASSERT_NE(end, testing::SystemCallKillEnd::failed) << "at system call " << killAt;
    SCOPED_TRACE("killed at system call " + std::to_string(killAt));
    OwnedRegKey key;
    const int opened = OpenRegistrySubkey(parent, "Txn", key);
    // ENOENT is the only error allowed; any other result means that the kill left something half
    // made under the key's name.
    if (opened == ENOENT) {
      ++missing;
    } else {
      ASSERT_EQ(opened, 0);
      ++published;
      expectComplete("SOFTWARE\\VernaLift\\Txn");
      EXPECT_EQ(read(key, "Record"), values[0].bytes);
      EXPECT_EQ(read(key, "Kind"), values[1].bytes);
    }
    // The cleanup runs in every round, so a kill point whose left-over it cannot recognise fails
    // at that very point.
    std::vector<std::string> removed;
    ASSERT_EQ(RemoveAbandonedRegistryWrites(root(), RegistryView::view64, "SOFTWARE", removed), 0);
    EXPECT_TRUE(keysUnderConstruction("SOFTWARE/VernaLift").empty());
    // Takes away a published subkey, so that the next round again starts with none.
    std::filesystem::remove_all(keyDirectory("SOFTWARE/VernaLift/Txn"));
    if (end == testing::SystemCallKillEnd::finished) {
      break;
    }
  }
  // Kills before the rename found no key, those after it the whole key.
  EXPECT_GT(missing, 10);
  // The finished last round counts as published too, so more than one means that at least one kill
  // came after the rename.
  EXPECT_GT(published, 1);
  ::testing::Test::RecordProperty("kill_points", killAt - 1);

  OwnedRegKey key;
  ASSERT_EQ(CreateRegistrySubkey(parent, "Txn", ReadableKeyDescriptor(), values, key, SystemUserAccounts(),
                                 std::nullopt),
            0);
  // Unlike CreateRegistryKey, which opens a key that is there, this call refuses it with EEXIST
  // and leaves its values alone.
  EXPECT_EQ(CreateRegistrySubkey(parent, "Txn", ReadableKeyDescriptor(), {{"Record", kRegBinary, "other"}},
                                 key, SystemUserAccounts(), std::nullopt),
            EEXIST);
  EXPECT_EQ(read(key, "Record"), values[0].bytes);
  EXPECT_TRUE(keysUnderConstruction("SOFTWARE/VernaLift").empty());
  for (const std::string_view bad : {"", "..", "a\\b", "a/b"}) {
    EXPECT_EQ(CreateRegistrySubkey(parent, bad, ReadableKeyDescriptor(), values, key, SystemUserAccounts(),
                                   std::nullopt),
              EINVAL);
  }
  // A bad value name is refused in the same way as a bad subkey name.
  EXPECT_EQ(CreateRegistrySubkey(parent, "Other", ReadableKeyDescriptor(), {{"../x", kRegSz, "x"}}, key,
                                 SystemUserAccounts(), std::nullopt),
            EINVAL);
}

// Only what a writer that is gone left is removed: keys under construction of a process that no longer
// runs, and pending values of a key nobody holds locked.
TEST_F(RegistryKeyCreationTest, RemovesWhatAWriterThatIsGoneLeft) {
  const std::string self = std::to_string(::getpid());
  std::int64_t identity = 0;
  ASSERT_EQ(ReadProcessStartIdentity(::getpid(), identity), 0);
  struct Row {
    const char* name;
    std::string entry;
    bool directory;
    bool locked;
    bool removed;
  };
  // A temporary key's name holds the builder's process id, its start identity and a last number.
  // The first row uses this process's id with identity + 1, which stands for an earlier process
  // that had the same id. If the name tells no writer, nothing proves that the writer is gone, so
  // the directory stays.
  const std::vector<Row> rows = {
      {"a key built by a process that has ended",
       ".new-key\\" + self + "-" + std::to_string(identity + 1) + "-0", true, false, true},
      {"a key being built by a running process", ".new-key\\" + self + "-" + std::to_string(identity) + "-7",
       true, false, false},
      {"a name that tells no writer", ".new-key\\0f3a9c", true, false, false},
      {"a pending value of an unlocked key", "Record.value.next", false, false, true},
      {"a pending value of a locked key", "Record.value.next", false, true, false},
      {"a directory named like a pending value", "Claim.value.next", true, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all(keyDirectory("SOFTWARE"));
    const OwnedRegKey key = create("SOFTWARE\\VernaLift\\Txn");
    ASSERT_EQ(SetRegistryValue(key, "Record", kRegBinary, "kept"), 0);
    const std::filesystem::path planted = keyDirectory("SOFTWARE/VernaLift/Txn") / row.entry;
    if (row.directory) {
      std::filesystem::create_directory(planted);
      std::ofstream(planted / ".security") << "O:BAG:BAD:P(A;;KA;;;SY)";
    } else {
      std::ofstream(planted) << "partial";
    }
    // The holder lives to the end of the round, so a lock taken through it is still held while the
    // cleanup runs.
    OwnedRegKey holder;
    ASSERT_EQ(OpenRegistryKey(root(), RegistryView::view64, "SOFTWARE\\VernaLift\\Txn", holder), 0);
    if (row.locked) {
      ASSERT_EQ(LockExclusiveNoWait(holder.get()), 0);
    }

    std::vector<std::string> removed;
    // The cleanup starts at VernaLift while the planted entry is one level down in Txn, so it has
    // to go into the subkeys.
    EXPECT_EQ(RemoveAbandonedRegistryWrites(root(), RegistryView::view64, "SOFTWARE\\VernaLift", removed), 0);
    EXPECT_EQ(std::filesystem::exists(planted), !row.removed);
    EXPECT_EQ(removed, row.removed ? std::vector<std::string>{planted.string()} : std::vector<std::string>{});
    EXPECT_EQ(read(key, "Record"), "kept");
  }
  std::vector<std::string> removed;
  // A key that does not exist has nothing to clean up, which is success and not ENOENT.
  EXPECT_EQ(RemoveAbandonedRegistryWrites(root(), RegistryView::view64, "SOFTWARE\\Missing", removed), 0);
  EXPECT_TRUE(removed.empty());
}

#endif

}  // namespace
}  // namespace hoistwarden::platform
