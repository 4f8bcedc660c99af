#pragma once

#include <QByteArray>
#include <QFile>

// The calling process's resident memory in KiB, from /proc/self/status; -1 when unreadable.
inline long residentKib() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  }
  return -1;
}
