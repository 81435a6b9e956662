// Reading the update service's manifest: the platform lookup, the texts of its errors, the date.

#include "modules/updater/manifest.hpp"

#include <gtest/gtest.h>

#include "modules/updater/package.hpp"

namespace quorvantel::modules::updater {
namespace {

// The offset is kept and not converted to UTC, and Z is written as +00:00. Zeros at the end of a
// fraction are dropped: .250 becomes .25, and .000 disappears together with its point.
TEST(UpdateManifest, DateShownAsDateTimeAndOffset) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: refused
  };
  // The calendar is checked too: 29 February passes in 2024, a leap year, and fails in 2025. Hour
  // 24, a missing offset, a one-digit offset hour and trailing text are refused as well.
  const Case cases[] = {
      {"2025-03-01T12:00:00Z", "2025-03-01 12:00:00 +00:00"},
      {"2025-03-01t12:00:00z", "2025-03-01 12:00:00 +00:00"},
      {"2025-03-01 12:00:00+02:00", "2025-03-01 12:00:00 +02:00"},
      {"2025-03-01T23:59:59.250-05:30", "2025-03-01 23:59:59.25 -05:30"},
      {"2025-03-01T12:00:00.000Z", "2025-03-01 12:00:00 +00:00"},
      {"2024-02-29T00:00:00Z", "2024-02-29 00:00:00 +00:00"},
      {"2025-02-29T00:00:00Z", nullptr},
      {"2025-13-01T00:00:00Z", nullptr},
      {"2025-03-01T24:00:00Z", nullptr},
      {"2025-03-01T12:00:00", nullptr},
      {"2025-03-01", nullptr},
      {"2025-03-01T12:00:00+2:00", nullptr},
      {"2025-03-01T12:00:00Z trailing", nullptr},
      {"March 1, 2025", nullptr},
  };
  for (const auto& c : cases) {
    auto shown = display_date(c.in);
    if (c.out) {
      // The argument of value_or is built even when there is a value, so the inner condition keeps
      // error() from being called on a success.
      EXPECT_EQ(shown.value_or("refused: " + (shown ? "" : shown.error())), c.out) << c.in;
    } else {
      EXPECT_FALSE(shown) << c.in;
    }
  }
}

// The order of the list is the order of preference. An empty installer kind adds no key, so one
// entry remains instead of two.
TEST(UpdateManifest, PlatformKeysPutTheInstallerKindFirst) {
  EXPECT_EQ(platform_keys("windows", "x86_64", "msi"), (std::vector<std::string>{"windows-x86_64-msi", "windows-x86_64"}));
  EXPECT_EQ(platform_keys("linux", "x86_64", ""), (std::vector<std::string>{"linux-x86_64"}));
}

TEST(UpdateManifest, EntriesAndErrors) {
  const std::vector<std::string> keys = {"windows-x86_64-msi", "windows-x86_64"};
  struct Case {
    const char* what;
    const char* manifest;
    // Which of the two it holds follows from ok.
    const char* url_or_error;  // the url found, or the error text
    bool ok;
  };
  // In the first row the general entry stands first in the JSON and still loses, so the order of
  // keys decides and not that of the manifest. An entry lacking its signature does not end the
  // search. Without a platforms object, the url and signature at the top level are used.
  const Case cases[] = {
      {"the kind's entry first",
       R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"https://b","signature":"s"},"windows-x86_64-msi":{"url":"https://a","signature":"s"}}})",
       "https://a", true},
      {"a kind entry without a signature is passed over",
       R"({"version":"1.0.0","platforms":{"windows-x86_64-msi":{"url":"https://a"},"windows-x86_64":{"url":"https://b","signature":"s"}}})",
       "https://b", true},
      {"top-level url and signature", R"({"version":"1.0.0","url":"https://c","signature":"s"})", "https://c", true},
      {"no usable platform entry",
       R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://a","signature":"s"}}})",
       "the platform `windows-x86_64-msi` or `windows-x86_64` was not found on the response `platforms` object", false},
      {"no url", R"({"version":"1.0.0","signature":"s"})", "the `url` field was not set on the updater response", false},
      {"no signature", R"({"version":"1.0.0","url":"https://c"})",
       "the `signature` field was not set on the updater response", false},
      {"bad date", R"({"version":"1.0.0","pub_date":"yesterday","url":"https://c","signature":"s"})",
       "invalid value for `pub_date`: expected a date YYYY-MM-DD", false},
      {"date not a string", R"({"version":"1.0.0","pub_date":5,"url":"https://c","signature":"s"})",
       "invalid value for `pub_date`: the `pub_date` field is not a string", false},
      {"no version", R"({"url":"https://c","signature":"s"})", "the `version` field was not set on the updater response",
       false},
      {"bad version", R"({"version":"1.0","url":"https://c","signature":"s"})",
       "invalid version \"1.0\": expected three numbers separated by dots", false},
      {"not JSON", "<html>", "the updater response is not JSON", false},
      {"not an object", "[1]", "the updater response is not a JSON object", false},
  };
  for (const auto& c : cases) {
    auto release = parse_manifest(c.manifest, keys);
    // Must be an ASSERT: the next line reads the value or the error according to c.ok, which is
    // valid only if the result is of that kind.
    ASSERT_EQ(release.has_value(), c.ok) << c.what << ": " << (release ? release->url : release.error());
    EXPECT_EQ(c.ok ? release->url : release.error(), c.url_or_error) << c.what;
  }
}

TEST(UpdateManifest, NotesAndDateAreOptional) {
  // The key "x" is in no manifest here; with no platforms object it is not needed. version_text
  // keeps the leading v as written.
  auto bare = parse_manifest(R"({"version":"v2.0.0","url":"https://c","signature":"s"})", {"x"});
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->version_text, "v2.0.0");
  EXPECT_FALSE(bare->notes);
  EXPECT_FALSE(bare->date);
  auto full = parse_manifest(
      R"({"version":"2.0.0","notes":"Fixes","pub_date":"2025-03-01T12:00:00Z","url":"https://c","signature":"s"})", {"x"});
  ASSERT_TRUE(full);
  EXPECT_EQ(full->notes, "Fixes");
  // The release carries the date in its display form, not the text from the manifest.
  EXPECT_EQ(full->date, "2025-03-01 12:00:00 +00:00");
}

TEST(UpdatePackage, KindFromTheFirstBytesAndItsCommandLine) {
  std::string msi("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  // Zeros after the eight leading bytes do not matter; those bytes alone make it an MSI.
  msi.resize(512, '\0');
  std::string pe(0x80, '\0');
  pe[0] = 'M';
  pe[1] = 'Z';
  // The four bytes at 0x3C hold a little-endian offset, here 0x40, where the PE mark is placed.
  // The mark is built with an explicit length because it contains zero bytes.
  pe[0x3C] = 0x40;
  pe.replace(0x40, 4, std::string("PE\0\0", 4));
  std::string dos_only = pe;
  dos_only[0x40] = 'X';
  std::string offset_past_end = pe;
  // Sets the second byte of the offset, which becomes 0x7F40, far past the 128 bytes present. It
  // must be refused without reading there.
  offset_past_end[0x3D] = 0x7f;

  EXPECT_EQ(package_kind(msi), PackageKind::msi);
  EXPECT_EQ(package_kind(pe), PackageKind::program);
  // "MZ" alone is too short to hold the offset, and the empty string has no first byte to look at;
  // both get the ordinary error.
  for (const std::string& bad : {dos_only, offset_past_end, std::string("MZ"), std::string("#!/bin/sh\n"), std::string()}) {
    auto kind = package_kind(bad);
    ASSERT_FALSE(kind);
    EXPECT_EQ(kind.error(), "the package is neither a Windows Installer package nor a program");
  }

  // The folder name contains a space, so the path must be quoted to reach msiexec as one argument.
  // A program package is started itself, with no parameters.
  const auto m = installer_launch(PackageKind::msi, "C:\\Temp\\u 1\\quorvantel-update.msi");
  EXPECT_EQ(m.program, "msiexec.exe");
  EXPECT_EQ(m.parameters, "/i \"C:\\Temp\\u 1\\quorvantel-update.msi\" /passive");
  const auto p = installer_launch(PackageKind::program, "C:\\Temp\\quorvantel-update.exe");
  EXPECT_EQ(p.program, "C:\\Temp\\quorvantel-update.exe");
  EXPECT_EQ(p.parameters, "");
}

}  // namespace
}  // namespace quorvantel::modules::updater
