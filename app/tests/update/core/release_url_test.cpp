/*
 * Pins the normal form in which release URLs are written, and the errors for texts that cannot be
 * parsed. Each row is parsed, written and compared, then put through the same round again.
 */
#include "update/core/release_url.h"

#include <gtest/gtest.h>

#include "update/core/update_error.h"

namespace glowmere::update {
namespace {

TEST(ReleaseUrlTest, WritesTheNormalForm) {
  struct Row {
    const char* text;
    const char* written;
  };
  const Row rows[] = {
      {"HTTPS://Up.Example.INVALID:443/a/./b/../c%7e?q=%c3%a9", "https://up.example.invalid/a/c~?q=%C3%A9"},
      {"https://updates.glowmere.invalid/1.4.0/release.json",
       "https://updates.glowmere.invalid/1.4.0/release.json"},
      {"http://h:80/x", "http://h/x"},
      {"http://h:443/x", "http://h:443/x"},
      {"https://h:80/x", "https://h:80/x"},
      {"https://h/a/b/..", "https://h/a/"},
      {"https://h/a/.", "https://h/a/"},
      {"https://h/../../x", "https://h/x"},
      {"https://h/a/./../../b/./c/..", "https://h/b/"},
      {"https://h/a b/é?x=é#f g", "https://h/a%20b/%C3%A9?x=%C3%A9#f%20g"},
      {"https://h/%41%2f%2F?a=%2B+b", "https://h/A%2F%2F?a=%2B+b"},
      {"https://h/a[b]?c[d]", "https://h/a%5Bb%5D?c%5Bd%5D"},
      {"https://h/%", "https://h/%25"},
      {"file:///tmp/a.zip", "file:///tmp/a.zip"},
      {"https:///x", "https:///x"},
      {"release.json", "release.json"},
      {"../x/./y", "../x/./y"},
      {"", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const QUrl url = parseReleaseUrl(QString::fromUtf8(row.text));
    EXPECT_EQ(writeReleaseUrl(url), QString::fromUtf8(row.written));
    // The normal form is a fixed point.
    EXPECT_EQ(writeReleaseUrl(parseReleaseUrl(writeReleaseUrl(url))), QString::fromUtf8(row.written));
  }
}

TEST(ReleaseUrlTest, UnreadableTextsFailWithTheParsersMessage) {
  // The blank before "https" is an error; it is not trimmed away.
  for (const char* text : {"http://h:99999/", "ht tp://x", " https://x/"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(parseReleaseUrl(QString::fromUtf8(text)), UpdateFormatError);
  }
  // The loop above already requires this text to throw, so only the message is left to check.
  try {
    parseReleaseUrl(QStringLiteral("http://h:99999/"));
  } catch (const UpdateFormatError& error) {
    EXPECT_TRUE(error.message().contains(QStringLiteral("port"))) << error.message().toStdString();
  }
}

}  // namespace
}  // namespace glowmere::update
