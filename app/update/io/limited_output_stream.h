#pragma once

#include <QString>
#include <memory>

#include "update/io/extraction_stop.h"
#include "update/io/file_descriptor.h"

namespace glowmere::update {

// A file written through a 1 MiB buffer; it counts the bytes written to it.
class BufferedFileOutput {
 public:
  static constexpr qint64 kBufferBytes = 1024 * 1024;

  BufferedFileOutput(FileDescriptor file, QString path);

  void write(const char* data, qint64 size);
  // Flushes the buffer and closes the file; raises what either raised.
  void close();
  qint64 written() const { return written_; }

 private:
  void flush();

  FileDescriptor file_;
  QString path_;
  std::unique_ptr<char[]> buffer_;
  qint64 buffered_ = 0;
  qint64 written_ = 0;
};

// The output of one extracted entry: refuses any write that would take the entry past its limit
// (the smaller of the per-entry limit and what the archive's total leaves), before the bytes reach
// the file, so a decompression bomb stops at its first write past the limit. With a stop, a write
// after the stop was requested is refused too.
class LimitedOutputStream {
 public:
  LimitedOutputStream(BufferedFileOutput& output, qint64 limit, const ExtractionStop* stop = nullptr)
      : output_(output), limit_(limit), stop_(stop) {}

  // "Decoded ZIP entry exceeds the <limit>-byte limit." when the write would pass the limit.
  void write(const char* data, qint64 size);
  // The same refusal when `decodedBytes` of the entry, written or not, pass the limit.
  void refuseBeyondLimit(qint64 decodedBytes) const;
  void close() { output_.close(); }
  qint64 written() const { return output_.written(); }

 private:
  BufferedFileOutput& output_;
  const qint64 limit_;
  const ExtractionStop* stop_;
};

}  // namespace glowmere::update
