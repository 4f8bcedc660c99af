/*
 * Walks to a directory one component at a time and reuses the handles of the previous walk up to
 * where the two paths diverge. names_ and held_ are cut and grown together, so their lengths stay
 * equal between calls. Levels past the held ones pass through deep_, which keeps just the last.
 */
#include "transactions/directory_path_cache.h"

#include <algorithm>

#include "transactions/secure_file_primitives.h"
#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::transactions {
namespace {

constexpr RelativeOpenRequest kCachedDirectoryOpen{.access = platform::OpenAccess::read,
                                                   .kind = platform::OpenKind::directory};

}  // namespace

DirectoryPathCache::DirectoryPathCache(const platform::FileHandle& root) : root_(root.share()) {
  // At most kHeldLevels entries are pushed, so neither vector reallocates after this.
  names_.reserve(kHeldLevels);
  held_.reserve(kHeldLevels);
}

const platform::FileHandle& DirectoryPathCache::open(std::span<const std::string> components,
                                                     const FileIdentity& expected) {
  // With a/b/c held, a request for a/b/d gives shared = 2: c is dropped and only d is opened. An
  // empty path gives 0 and ends at root_.
  const std::size_t shared =
      std::mismatch(names_.begin(), names_.end(), components.begin(), components.end()).first -
      names_.begin();
  const bool cached = shared == components.size() && shared > 0;
  names_.resize(shared);
  held_.resize(shared);
  deep_.reset();
  if (cached) {
    return held_.back();
  }
  const platform::FileHandle* directory = held_.empty() ? &root_ : &held_.back();
  for (std::size_t level = shared; level < components.size(); ++level) {
    platform::FileHandle next = OpenListedEntry(*directory, components[level], kCachedDirectoryOpen);
    if (level < kHeldLevels) {
      names_.push_back(components[level]);
      held_.push_back(std::move(next));
      directory = &held_.back();
    } else {
      // The new handle refers to its parent's descriptor, so replacing the last deep one keeps
      // exactly the two descriptors the next step needs.
      deep_ = std::move(next);
      directory = &*deep_;
    }
  }
  if (QueryFileIdentityRejectingLinks(*directory) != expected) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::unsafeObject, journal_message::kHandleNameChanged);
  }
  return *directory;
}

void DirectoryPathCache::clear() noexcept {
  names_.clear();
  held_.clear();
  deep_.reset();
}

}  // namespace hoistwarden::transactions
