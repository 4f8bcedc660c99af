/*
 * Follows licences from the asset store to the page. Sources yield entries one at a time, the
 * registry gathers several sources, LicenseData groups the entries by package, and the Licenses
 * page shows the selected package. Assets and sources held in memory stand in for the real ones,
 * except in the test of what the application ships.
 */
#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QTest>

#include <map>
#include <stdexcept>

#include "kit/data/extra_licenses.h"
#include "kit/widgets/app_button.h"
#include "pages/about/license_data.h"
#include "pages/about/licenses.h"

namespace glowmere {
namespace {

constexpr int kLicensesWaitMs = 10000;

// Every line becomes a paragraph of level 0, the plain text level, so expected entries can be
// written as lists of lines.
LicenseEntry entry(QStringList packages, QStringList lines) {
  LicenseEntry result{std::move(packages), {}};
  for (const QString& line : lines) result.paragraphs.push_back({line, 0});
  return result;
}

// Assets of the test's choosing, counting how often each is read from its store.
struct CountingAssets {
  std::map<QString, QByteArray> files;
  std::map<QString, int> reads;

  // The loader captures `this`, so the struct must outlive the bundle and must not move. A read is
  // counted before the lookup, so asking for a missing file counts too.
  AssetBundle bundle() {
    return AssetBundle([this](const QString& key) -> std::optional<QByteArray> {
      ++reads[key];
      const auto found = files.find(key);
      if (found == files.end()) return std::nullopt;
      return found->second;
    });
  }
};

// A source giving these entries, then failing when `failAfter` is set.
class ListSource : public LicenseEntrySource {
 public:
  ListSource(std::vector<LicenseEntry> entries, bool failAfter)
      : entries_(std::move(entries)), fail_(failAfter) {}
  // Hands out the entries in order. After the last one it either throws, on every further call, or
  // gives nullopt, which ends the source. A failing source has therefore delivered all of its
  // entries first.
  std::optional<LicenseEntry> next() override {
    if (next_ < entries_.size()) return entries_[next_++];
    if (fail_) throw std::runtime_error("source broke");
    return std::nullopt;
  }

 private:
  std::vector<LicenseEntry> entries_;
  std::size_t next_ = 0;
  bool fail_;
};

// Returns a factory, not a source: each call builds a new ListSource over a copy of the entries,
// so every gathering starts from the first entry.
LicenseRegistry::Source listSource(std::vector<LicenseEntry> entries, bool failAfter = false) {
  return [entries, failAfter] { return std::make_unique<ListSource>(entries, failAfter); };
}

// Stops at the first nullopt; an exception thrown by the source passes on to the caller.
std::vector<LicenseEntry> readAll(LicenseEntrySource& source) {
  std::vector<LicenseEntry> entries;
  while (auto next = source.next()) entries.push_back(*next);
  return entries;
}

TEST(ExtraLicenses, OnlyNameAssetsUnderTheLicenceFolderYieldEntries) {
  CountingAssets assets;
  // Of the manifest's keys only a and e qualify: b has a licence text but no name asset, c lies in
  // another folder, and the d key ends in ".old".
  assets.files = {
      {"AssetManifest.json",
       R"({"licenses/a.pkg.txt":[],"licenses/a.license.txt":[],"licenses/b.license.txt":[],)"
       R"("other/c.pkg.txt":[],"licenses/d.pkg.txt.old":[],"licenses/e.pkg.txt":[],"licenses/e.license.txt":[]})"},
      {"licenses/a.pkg.txt", " Alpha\n"},
      {"licenses/a.license.txt", "Line one\n  Line two\n"},
      {"licenses/e.pkg.txt", "Echo"},
      {"licenses/e.license.txt", "Only"},
  };
  AssetBundle bundle = assets.bundle();
  std::unique_ptr<LicenseEntrySource> source = getExtraLicenses(bundle);
  // Nothing is read before the first entry is asked for.
  EXPECT_TRUE(assets.reads.empty());
  // A package name is kept as stored, with its blank and line break. The licence text is split
  // into lines that keep their leading blanks, and its final line break adds no empty paragraph.
  const std::vector<LicenseEntry> entries = readAll(*source);
  EXPECT_EQ(entries, (std::vector<LicenseEntry>{entry({" Alpha\n"}, {"Line one", "  Line two"}),
                                                entry({"Echo"}, {"Only"})}));
  // A second gathering reads every asset from the bundle's cache.
  readAll(*getExtraLicenses(bundle));
  for (const auto& [key, count] : assets.reads) {
    SCOPED_TRACE(key.toStdString());
    EXPECT_EQ(count, 1);
  }
}

// The manifest lists the name asset a.pkg.txt alone. The path of the text, a.license.txt, is
// derived from it, and the failure appears on the first next(), since nothing is read before that.
TEST(ExtraLicenses, AMissingLicenceTextFailsTheSource) {
  CountingAssets assets;
  assets.files = {{"AssetManifest.json", R"({"licenses/a.pkg.txt":[]})"}, {"licenses/a.pkg.txt", "Alpha"}};
  AssetBundle bundle = assets.bundle();
  const std::unique_ptr<LicenseEntrySource> source = getExtraLicenses(bundle);
  try {
    source->next();
    FAIL() << "no failure";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "Unable to load asset: licenses/a.license.txt");
  }
}

TEST(ExtraLicenses, TheApplicationShipsTheLicenceOfEveryLibraryAndFontItUses) {
  QStringList packages;
  for (const LicenseEntry& shipped : readAll(*getExtraLicenses())) {
    packages << shipped.packages;
    // A floor of four paragraphs tells a full licence text from an empty or cut-off asset.
    EXPECT_GT(shipped.paragraphs.size(), 3U) << shipped.packages.join(',').toStdString();
  }
  // Only the names listed here are checked, so a newly used library is covered once its name is
  // added.
  for (const char* package : {"Qt", "QCoro", "ICU", "QScintilla", "libsodium", "OpenSSL", "zlib", "miniz",
                              "SQLite", "Duktape", "JetBrains Mono", "DejaVu Fonts"}) {
    EXPECT_TRUE(packages.contains(QString::fromLatin1(package))) << package;
  }
}

// A package maps to the indexes of its licences in the order they were added. Entry 0 names both
// zeta and Beta and so counts for each: zeta gets 0 and 3, Beta 0 and 2. Sorting by character code
// would put Beta before alpha; ignoring case puts it after.
TEST(LicenseData, GroupsLicencesByPackageInTheOrderReceived) {
  LicenseData data;
  data.addLicense(entry({"zeta", "Beta"}, {"one"}));
  data.addLicense(entry({"alpha"}, {"two"}));
  data.addLicense(entry({"Beta"}, {"three"}));
  data.addLicense(entry({"zeta"}, {"four"}));
  data.sortPackages();
  // The first package seen leads; the others ignore case.
  EXPECT_EQ(data.packages(), (QStringList{"zeta", "alpha", "Beta"}));
  EXPECT_EQ(data.firstPackage(), "zeta");
  EXPECT_EQ(data.licensesOf("zeta"), (std::vector<int>{0, 3}));
  EXPECT_EQ(data.licensesOf("Beta"), (std::vector<int>{0, 2}));
  EXPECT_EQ(data.licensesOf("alpha"), (std::vector<int>{1}));
}

// The first source throws after it has given an entry. That entry is kept, the handler hears of
// the failure once, and gathering goes on with the next source.
TEST(LicenseRegistry, AFailingSourceIsReportedAndTheOthersStillCount) {
  LicenseRegistry registry;
  registry.addSource(listSource({entry({"a"}, {"x"})}, true));
  registry.addSource(listSource({entry({"b"}, {"y"})}));
  QStringList failures;
  const auto entries = registry.gather([&](const std::exception& failure) { failures << failure.what(); });
  EXPECT_EQ(entries, (std::vector<LicenseEntry>{entry({"a"}, {"x"}), entry({"b"}, {"y"})}));
  EXPECT_EQ(failures, QStringList{"source broke"});
}

class LicensesPageTest : public ::testing::Test {
 protected:
  // Builds the page over `registry_` and waits for its data, so sources have to be added before
  // this call. The fixture keeps ownership and the returned pointer is borrowed. A timeout is
  // recorded as a failure but does not stop the test.
  Licenses* open() {
    page_ = std::make_unique<Licenses>([this] { ++backs_; }, registry_);
    page_->resize(900, 600);
    page_->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return page_->data().has_value(); }, kLicensesWaitMs));
    return page_.get();
  }
  // Finds the labels by their object name, which the page must therefore keep. Labels hidden
  // within the page are left out.
  QStringList shownParagraphs() const {
    QStringList texts;
    for (QLabel* label : page_->findChildren<QLabel*>(QStringLiteral("paragraph"))) {
      if (label->isVisibleTo(page_.get())) texts << label->text();
    }
    return texts;
  }
  int shownDividers() const {
    int count = 0;
    for (QFrame* divider : page_->findChildren<QFrame*>(QStringLiteral("divider"))) {
      if (divider->isVisibleTo(page_.get())) ++count;
    }
    return count;
  }

  // Declared before the page that is built over it, so the page is destroyed first.
  LicenseRegistry registry_;
  std::unique_ptr<Licenses> page_;
  int backs_ = 0;
};

// Lib has both entries, hence three paragraphs and two dividers; Other has only the first entry,
// hence two paragraphs and one divider. The second selection also shows that the paragraphs of the
// first are gone.
TEST_F(LicensesPageTest, APackageShowsEachOfItsLicencesInOrderEndedByADivider) {
  registry_.addSource(listSource({entry({"Lib", "Other"}, {"first", "second"}), entry({"Lib"}, {"third"})}));
  Licenses* page = open();
  EXPECT_EQ(page->selectedPackage(), std::nullopt);
  EXPECT_TRUE(shownParagraphs().isEmpty());
  page->selectPackage(0);
  EXPECT_EQ(shownParagraphs(), (QStringList{"first", "second", "third"}));
  EXPECT_EQ(shownDividers(), 2);
  page->selectPackage(1);
  EXPECT_EQ(shownParagraphs(), (QStringList{"first", "second"}));
  EXPECT_EQ(shownDividers(), 1);
  page->backButton()->click();
  EXPECT_EQ(backs_, 1);
}

TEST_F(LicensesPageTest, CentredParagraphsAreBoldAndOthersIndentedBySixteenPerLevel) {
  registry_.addSource(listSource({LicenseEntry{{"Lib"}, {{"Title", -1}, {"Body", 0}, {"Nested", 2}}}}));
  Licenses* page = open();
  page->selectPackage(0);
  const auto labels = page->findChildren<QLabel*>(QStringLiteral("paragraph"));
  ASSERT_EQ(labels.size(), 3);
  EXPECT_TRUE(labels[0]->font().bold());
  // The mask leaves any vertical alignment flag out of the comparison.
  EXPECT_EQ(labels[0]->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
  EXPECT_FALSE(labels[1]->font().bold());
  EXPECT_EQ(labels[1]->contentsMargins().left(), 0);
  // Level 2 at 16 pixels per level.
  EXPECT_EQ(labels[2]->contentsMargins().left(), 32);
}

TEST_F(LicensesPageTest, AFailingSourceLeavesTheOtherLicencesShown) {
  // The failing source comes first, so a gathering that stopped at a failure would leave the page
  // without packages.
  registry_.addSource(listSource({}, true));
  registry_.addSource(listSource({entry({"Kept"}, {"text"})}));
  Licenses* page = open();
  EXPECT_EQ(page->data()->packages(), QStringList{"Kept"});
}

}  // namespace
}  // namespace glowmere
