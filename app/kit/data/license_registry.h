#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace glowmere {

// One paragraph of a licence, indented by `indent` levels; kCentered marks a centred heading.
struct LicenseParagraph {
  static constexpr int kCentered = -1;

  QString text;
  int indent = 0;

  bool operator==(const LicenseParagraph&) const = default;
};

// A licence and the packages it applies to.
struct LicenseEntry {
  QStringList packages;
  std::vector<LicenseParagraph> paragraphs;

  bool operator==(const LicenseEntry&) const = default;
};

// Entries produced one at a time, as the reader asks for them; none once the source is done. A
// reader that stops asking stops the source. A source that cannot go on throws.
class LicenseEntrySource {
 public:
  virtual ~LicenseEntrySource() = default;
  virtual std::optional<LicenseEntry> next() = 0;
};

// The application's licence registry: the sources of licence entries registered at start, read
// afresh each time the licences are gathered.
class LicenseRegistry {
 public:
  using Source = std::function<std::unique_ptr<LicenseEntrySource>()>;

  static LicenseRegistry& instance();

  void addSource(Source source);
  const std::vector<Source>& sources() const { return sources_; }
  // Reads every entry of every source in registration order. A source that fails is reported to
  // `onFailure` with its error and left out from the entry it failed at; the others still count.
  std::vector<LicenseEntry> gather(const std::function<void(const std::exception&)>& onFailure) const;

 private:
  std::vector<Source> sources_;
};

}  // namespace glowmere
