#include "transactions/secure_file_primitives.h"

#include <cerrno>
#include <climits>
#include <utility>

#include "transactions/file_identity.h"
#include "transactions/strict_utf8.h"
#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::transactions {
namespace {

using platform::FileHandle;
using platform::OpenAccess;
using platform::OpenDisposition;
using platform::OpenKind;

constexpr std::size_t kReadChunkBytes = 4096;
constexpr std::string_view kForbiddenComponentBytes{"\\/:*?\"<>|\0", 10};

[[noreturn]] void RaiseWithKind(WindowsTransactionJournalErrorKind kind, std::string_view message,
                                int code = 0) {
  throw WindowsTransactionJournalError(kind, message, code);
}

[[noreturn]] void RaiseOpenFailure(int error) {
  switch (error) {
    case ELOOP:
      RaiseWithKind(WindowsTransactionJournalErrorKind::unsafeObject, journal_message::kReparsePointRejected,
                    error);
    case ENXIO:
      // What a FIFO without a reader or a socket answers to a data open.
      RaiseWithKind(WindowsTransactionJournalErrorKind::unsafeObject, journal_message::kSpecialFileRejected,
                    error);
    case ENOSYS:
      RaiseWithKind(WindowsTransactionJournalErrorKind::ioFailure, journal_message::kOpenUnavailable, error);
    default:
      RaiseWindowsTransactionJournalError(error, journal_message::kRelativeOpenFailed);
  }
}

void RequireSuccess(int error, std::string_view message) {
  if (error != 0) {
    RaiseWindowsTransactionJournalError(error, message);
  }
}

bool IsSeparator(char character) noexcept {
  return character == '/' || character == '\\';
}

}  // namespace

void ValidateWindowsPathComponent(std::string_view name) {
  const bool rejected = name.empty() || name == "." || name == ".." ||
                        name.find_first_of(kForbiddenComponentBytes) != std::string_view::npos ||
                        name.back() == '.' || name.back() == ' ';
  if (rejected) {
    RaiseWithKind(WindowsTransactionJournalErrorKind::invalid, journal_message::kComponentRejected);
  }
  WideToUtf8(name);
}

FileHandle OpenListedEntry(const FileHandle& directory, const std::string& name,
                           const RelativeOpenRequest& request) {
  const bool createDirectory =
      request.disposition == OpenDisposition::createNew && request.kind == OpenKind::directory;
  if (createDirectory) {
    if (const int error = platform::MakeDirectoryAt(directory.descriptor(), name, request.mode); error != 0) {
      RaiseOpenFailure(error);
    }
  }
  platform::OwnedHandle descriptor;
  const bool createFile = request.disposition == OpenDisposition::createNew && !createDirectory;
  if (const int error = platform::OpenBeneath(directory.descriptor(), name, request.access, request.kind,
                                              createFile, request.mode, descriptor);
      error != 0) {
    RaiseOpenFailure(error);
  }
  platform::OwnedHandle parent;
  RequireSuccess(platform::DuplicateDescriptor(directory.descriptor(), parent),
                 journal_message::kRelativeOpenFailed);
  FileHandle handle(std::move(descriptor), std::move(parent), name);

  const FileIdentity identity = QueryFileIdentityRejectingLinks(handle);
  if (request.kind == OpenKind::nonDirectory && identity.directory) {
    RaiseWindowsTransactionJournalError(EISDIR, journal_message::kRelativeOpenFailed);
  }
  if (request.access != OpenAccess::metadata) {
    RequireSuccess(platform::ClearNonBlocking(handle.descriptor()), journal_message::kRelativeOpenFailed);
  }
  if (request.exclusive) {
    RequireSuccess(platform::LockExclusiveNoWait(handle.descriptor()), journal_message::kRelativeOpenFailed);
  }
  return handle;
}

FileHandle OpenRelativeNoReparse(const FileHandle& directory, std::string_view component,
                                 const RelativeOpenRequest& request) {
  ValidateWindowsPathComponent(component);
  if (component.size() > NAME_MAX) {
    RaiseWindowsTransactionJournalError(ENAMETOOLONG, journal_message::kRelativePathTooLong);
  }
  return OpenListedEntry(directory, std::string(component), request);
}

FileHandle OpenRelativeNt(const FileHandle& directory, std::string_view relativePath,
                          const RelativeOpenRequest& request) {
  if (!directory.valid() || relativePath.empty() || IsSeparator(relativePath.front()) ||
      relativePath.find(':') != std::string_view::npos) {
    RaiseWindowsTransactionJournalError(EINVAL, journal_message::kRelativePathRejected);
  }
  const RelativeOpenRequest intermediate{.access = OpenAccess::read, .kind = OpenKind::directory};
  FileHandle current;
  const FileHandle* base = &directory;
  std::size_t start = 0;
  for (std::size_t index = 0; index < relativePath.size(); ++index) {
    if (IsSeparator(relativePath[index])) {
      FileHandle next = OpenRelativeNoReparse(*base, relativePath.substr(start, index - start), intermediate);
      current = std::move(next);
      base = &current;
      start = index + 1;
    }
  }
  return OpenRelativeNoReparse(*base, relativePath.substr(start), request);
}

bool OpenRelativeChecked(const FileHandle& directory, std::string_view relativePath) {
  try {
    OpenRelativeNt(directory, relativePath, RelativeOpenRequest{.access = OpenAccess::metadata});
  } catch (const WindowsTransactionJournalError& error) {
    if (error.code() == ENOENT) {
      return false;
    }
    throw;
  }
  return true;
}

std::string ReadRelativeFileBounded(const FileHandle& directory, std::string_view relativePath,
                                    std::uint64_t limit) {
  const FileHandle file =
      OpenRelativeNt(directory, relativePath,
                     RelativeOpenRequest{.access = OpenAccess::read, .kind = OpenKind::nonDirectory});
  std::string content;
  char chunk[kReadChunkBytes];
  for (;;) {
    std::size_t count = 0;
    if (const int error = platform::ReadSome(file.descriptor(), chunk, sizeof chunk, count); error != 0) {
      RaiseWithKind(WindowsTransactionJournalErrorKind::invalid, journal_message::kReadFailed, error);
    }
    if (count == 0) {
      return content;
    }
    if (count > limit - content.size()) {
      RaiseWithKind(WindowsTransactionJournalErrorKind::invalid, journal_message::kFileTooLarge);
    }
    content.append(chunk, count);
  }
}

void FlushHandle(const FileHandle& handle) {
  RequireSuccess(platform::SyncDescriptor(handle.descriptor()), journal_message::kFlushFailed);
}

void VolumeDurabilityBarrier(const FileHandle& directory) {
  constexpr auto kIo = WindowsTransactionJournalErrorKind::ioFailure;
  if (!directory.valid()) {
    RaiseWithKind(kIo, journal_message::kBarrierInvalid, EBADF);
  }
  std::int64_t type = 0;
  if (const int error = platform::FileSystemType(directory.descriptor(), type); error != 0) {
    RaiseWithKind(kIo, journal_message::kBarrierPathUnavailable, error);
  }
  if (platform::IsRemoteFileSystemType(type)) {
    RaiseWithKind(kIo, journal_message::kBarrierNotLocal);
  }
  if (const int error = platform::SyncFileSystem(directory.descriptor()); error != 0) {
    RaiseWithKind(kIo, journal_message::kBarrierFailed, error);
  }
}

}  // namespace hoistwarden::transactions
