/*
 * Feeds miniz from an open archive descriptor and streams one entry at a time into an open file,
 * hashing the bytes as they are written. ExtractEntryToFile drives it: miniz pulls archive bytes
 * through the read callback and pushes the unpacked ones through the write callback, which share
 * an ExtractedEntryState. A callback reports failure by returning 0, which makes miniz give up the
 * extraction.
 */
#include "transactions/archive_restage_zip_reader.h"

#include "core/sha256_hasher.h"
#include "platform/file_content_calls.h"
#include "transactions/windows_archive_restage_error.h"

namespace hoistwarden::transactions {
namespace {

constexpr std::size_t kMaxCallbackBytes = 4294967295U;

}  // namespace

RestageZipReader::RestageZipReader(const platform::FileHandle& archive, std::uint64_t archiveSize) {
  archive_.m_pRead = ReadRestageZipCallback;
  // Keeps the handle's address, not a copy, so the handle must outlive this reader and stay where
  // it is.
  archive_.m_pIO_opaque = const_cast<platform::FileHandle*>(&archive);
  if (!mz_zip_reader_init(&archive_, archiveSize, 0)) {
    RaiseRestageError(restage_message::kReaderInitFailed);
  }
  open_ = true;
}

RestageZipReader::~RestageZipReader() {
  end();
}

void RestageZipReader::end() noexcept {
  if (open_) {
    open_ = false;
    mz_zip_reader_end(&archive_);
  }
}

std::size_t ReadRestageZipCallback(void* opaque, mz_uint64 offset, void* buffer, std::size_t count) {
  const auto* file = static_cast<const platform::FileHandle*>(opaque);
  std::size_t read = 0;
  if (file == nullptr || !file->valid() || count > kMaxCallbackBytes ||
      platform::ReadAt(file->descriptor(), offset, static_cast<char*>(buffer), count, read) != 0) {
    return 0;
  }
  return read;
}

std::size_t WriteExtractedEntryCallback(void* opaque, mz_uint64 offset, const void* buffer,
                                        std::size_t count) {
  auto* state = static_cast<ExtractedEntryState*>(opaque);
  // written never exceeds declaredSize, so the subtraction cannot wrap: with 10 declared and 8
  // written, a chunk of 3 is refused because only 2 remain.
  if (state == nullptr || state->file == nullptr || !state->file->valid() || offset != state->written ||
      count > kMaxCallbackBytes || count > state->declaredSize - state->written) {
    return 0;
  }
  const std::string_view bytes(static_cast<const char*>(buffer), count);
  if (platform::WriteAllAt(state->file->descriptor(), offset, bytes) != 0 || state->digest.update(bytes) ||
      !state->writeBehind.advance(state->written + count)) {
    return 0;
  }
  state->written += count;
  return count;
}

std::optional<std::string> ExtractEntryToFile(RestageZipReader& reader, std::uint32_t index,
                                              const platform::FileHandle& file, std::uint64_t declaredSize) {
  ExtractedEntryState state{&file, 0, declaredSize, {}, WriteBehind(file.descriptor())};
  shared::Sha256Digest digest{};
  // The callback stops an entry that is too long; comparing written with declaredSize catches one
  // that ends short. On failure, bytes already written stay in the file.
  if (state.digest.start() ||
      !mz_zip_reader_extract_to_callback(&reader.archive(), index, WriteExtractedEntryCallback, &state, 0) ||
      state.written != declaredSize || !state.writeBehind.finish(state.written) ||
      state.digest.finish(digest)) {
    return std::nullopt;
  }
  return core::Sha256DigestHex(digest);
}

}  // namespace hoistwarden::transactions
