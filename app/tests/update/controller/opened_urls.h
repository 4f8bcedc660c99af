#pragma once

#include <QObject>
#include <QUrl>
#include <vector>

namespace glowmere::update::testing_support {

// Records the addresses the desktop was asked to open, as a URL handler of QDesktopServices.
class OpenedUrls : public QObject {
  Q_OBJECT

 public:
  Q_INVOKABLE void open(const QUrl& url) { urls.push_back(url); }
  std::vector<QUrl> urls;
};

}  // namespace glowmere::update::testing_support
