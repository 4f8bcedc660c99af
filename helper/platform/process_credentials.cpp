/*
 * Reads a process's effective ids and supplementary groups out of its /proc status record, and
 * tells whether the current process is root or holds capabilities. For a pidfd, the id is looked
 * up first, the record is read by path and parsed, and the pidfd is polled again before the result
 * is handed out. Parsing fills a local snapshot, so a failure leaves the caller's object as it
 * was. The privilege questions use system calls and don't touch /proc.
 */
#include "platform/process_credentials.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <vector>

#include "platform/process_record.h"

namespace hoistwarden::platform {
namespace {

// The text after "<label>\t" on the record's line that starts with it; false when there is none.
bool LineValue(std::string_view record, std::string_view label, std::string_view& value) {
  for (std::size_t start = 0; start < record.size();) {
    std::size_t end = record.find('\n', start);
    if (end == std::string_view::npos) {
      end = record.size();
    }
    const std::string_view line = record.substr(start, end - start);
    // The size test must precede the index: a line that is just the label has no character there.
    // The tab has to follow the label directly.
    if (line.starts_with(label) && line.size() > label.size() && line[label.size()] == '\t') {
      value = line.substr(label.size() + 1);
      return true;
    }
    start = end + 1;
  }
  return false;
}

// Whitespace-separated decimal ids.
bool ParseIds(std::string_view text, std::vector<std::uint32_t>& ids) {
  // Blank text succeeds with an empty list, so a process without supplementary groups is still
  // valid.
  ids.clear();
  std::size_t position = 0;
  for (;;) {
    position = text.find_first_not_of(" \t", position);
    if (position == std::string_view::npos) {
      return true;
    }
    const std::size_t end = std::min(text.find_first_of(" \t", position), text.size());
    std::uint32_t id = 0;
    const auto [last, error] = std::from_chars(text.data() + position, text.data() + end, id);
    // The whole token must be a number that fits 32 bits, so "12x", "-1" and 4294967296 all fail
    // the list.
    if (error != std::errc() || last != text.data() + end) {
      return false;
    }
    ids.push_back(id);
    position = end;
  }
}

// The effective id: the second of the four ids (real, effective, saved, file system).
bool EffectiveId(std::string_view record, std::string_view label, std::uint32_t& id) {
  std::string_view value;
  std::vector<std::uint32_t> ids;
  if (!LineValue(record, label, value) || !ParseIds(value, ids) || ids.size() != 4) {
    return false;
  }
  // For "Uid:\t1000\t0\t0\t0" the ids are {1000, 0, 0, 0} and this yields 0, the effective id, not
  // 1000.
  id = ids[1];
  return true;
}

}  // namespace

int ParseProcessStatusCredentials(std::string_view status, CredentialSnapshot& credentials) {
  if (status.empty()) {
    return ENODATA;
  }
  CredentialSnapshot parsed;
  std::string_view groups;
  if (!EffectiveId(status, "Uid:", parsed.uid) || !EffectiveId(status, "Gid:", parsed.gid) ||
      !LineValue(status, "Groups:", groups) || !ParseIds(groups, parsed.groups)) {
    return EIO;
  }
  credentials = std::move(parsed);
  return 0;
}

namespace {

int CredentialsOfRecord(std::string_view procRoot, std::int64_t processId, CredentialSnapshot& credentials) {
  std::string status;
  if (const int error =
          ReadProcessRecord(std::string(procRoot) + "/" + std::to_string(processId) + "/status", status);
      error != 0) {
    return error;
  }
  return ParseProcessStatusCredentials(status, credentials);
}

}  // namespace

int CredentialsOfProcess(int pidfd, CredentialSnapshot& credentials, std::string_view procRoot) {
  std::int64_t processId = 0;
  if (const int error = ProcessIdOfPidfd(pidfd, processId); error != 0) {
    return error;
  }
  CredentialSnapshot read;
  if (const int error = CredentialsOfRecord(procRoot, processId, read); error != 0) {
    return error;
  }
  // This check must come after the read: the path names only an id, which could have passed to
  // another process in the meantime.
  if (const int error = RequirePidfdRunning(pidfd); error != 0) {
    return error;
  }
  credentials = std::move(read);
  return 0;
}

int CredentialsOfCurrentProcess(CredentialSnapshot& credentials, std::string_view procRoot) {
  // No pidfd is needed here, since this process can't exit and lose its id while it runs this
  // call.
  return CredentialsOfRecord(procRoot, ::getpid(), credentials);
}

std::uint32_t CurrentRealUid() noexcept {
  return ::getuid();
}

bool IsProcessElevated() noexcept {
  return ::geteuid() == 0;
}

bool HoldsEffectiveCapabilities() noexcept {
  // Pid 0 asks about the calling thread. Version 3 spreads the capability sets over two 32-bit
  // words, so both have to be looked at.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) {
    return true;
  }
  for (const __user_cap_data_struct& word : data) {
    if (word.effective != 0) {
      return true;
    }
  }
  return false;
}

}  // namespace hoistwarden::platform
