/*
 * Gathers small writes in memory and sends them to a file in larger pieces; a wrapper first checks
 * a stop request and a byte limit. The last buffered bytes reach the file only through close(), so
 * it must be called.
 */
#include "update/io/limited_output_stream.h"

#include <cstring>
#include <utility>

#include "update/core/update_error.h"
#include "update/io/zip_messages.h"

namespace glowmere::update {

BufferedFileOutput::BufferedFileOutput(FileDescriptor file, QString path)
    : file_(std::move(file)), path_(std::move(path)), buffer_(std::make_unique<char[]>(kBufferBytes)) {}

void BufferedFileOutput::write(const char* data, qint64 size) {
  if (size > kBufferBytes - buffered_) {
    flush();
  }
  // The buffer is empty here, so writing past it keeps the bytes in order.
  if (size >= kBufferBytes) {
    writeAll(file_, data, size, path_);
  } else {
    std::memcpy(buffer_.get() + buffered_, data, static_cast<std::size_t>(size));
    buffered_ += size;
  }
  written_ += size;
}

void BufferedFileOutput::flush() {
  writeAll(file_, buffer_.get(), buffered_, path_);
  buffered_ = 0;
}

void BufferedFileOutput::close() {
  flush();
  file_.close(path_);
}

void LimitedOutputStream::write(const char* data, qint64 size) {
  if (stop_ != nullptr) {
    stop_->throwIfRequested();
  }
  // Subtraction avoids overflow: with limit 100 and 90 written, 10 more bytes pass and 11 are
  // refused.
  if (size < 0 || size > limit_ - output_.written()) {
    throw UpdateFormatError(zip_message::decodedOverLimit(limit_));
  }
  output_.write(data, size);
}

void LimitedOutputStream::refuseBeyondLimit(qint64 decodedBytes) const {
  if (decodedBytes > limit_) {
    throw UpdateFormatError(zip_message::decodedOverLimit(limit_));
  }
}

}  // namespace glowmere::update
