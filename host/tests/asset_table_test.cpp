/*
 * Checks how request paths are turned into stored files, what is sent back for them, and which
 * malformed tables are refused. The first tests build a small table from the map in fixture_files;
 * those that need a damaged one change the fixture's entries, bodies or blob first and construct
 * the AssetTable from it afterwards. The last two tests use the table built into the host: one
 * compares it with the UI build directory on disk, the other resolves routes in it.
 */
#include "assets/asset_table.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "fixture_table.hpp"

namespace {

using mb::assets::AssetTable;
namespace fs = std::filesystem;

// Built once and handed out by reference. "/x" has no extension and is the target of the "%2F"
// cases; the last key holds raw UTF-8 bytes, which the request spells as "%C3%BC".
const std::map<std::string, std::string>& fixture_files() {
  static const std::map<std::string, std::string> files{
      {"/index.html", "<!doctype html><title>start</title>"},
      {"/404.html", "<!doctype html><title>not found</title>"},
      {"/about.html", "<!doctype html><title>about</title>"},
      {"/rooms/index.html", "<!doctype html><title>start</title>"},  // same body as the start page
      {"/rooms/index.txt", "rooms payload"},
      {"/stats/index.html", "<!doctype html><title>stats</title>"},
      {"/assets/app.js", "console.log(1)"},
      {"/x", "a file called x"},
      {"/r\xC3\xBCmi.txt", "umlaut"},
  };
  return files;
}

// The expected answer is a key, not a body: "/index.html" and "/rooms/index.html" hold the same
// text, so comparing bodies could not tell them apart.
struct ResolveCase {
  const char* request;
  const char* expected_key;
};

class ResolveTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveTest, AnswersWithTheExpectedAsset) {
  // Static, so the cases share one fixture built on first use; each still makes its own AssetTable
  // from it.
  static mb::testing::FixtureTable fixture(fixture_files());
  const AssetTable table(fixture.table());
  ASSERT_TRUE(table.validate().ok());
  const auto ref = table.resolve(GetParam().request);
  ASSERT_TRUE(ref.has_value());
  EXPECT_EQ(ref->key, GetParam().expected_key) << "request " << GetParam().request;
}

// One trailing "/" is forgiven but not two: "/stats/" finds "/stats/index.html", while "/stats//"
// falls back to the start page. A trailing "/" does not force a directory either, as "/x/" still
// finds the file "/x".
INSTANTIATE_TEST_SUITE_P(
    Requests, ResolveTest,
    ::testing::Values(ResolveCase{"/", "/index.html"}, ResolveCase{"", "/index.html"},
                      ResolveCase{"/index.html", "/index.html"}, ResolveCase{"/stats", "/stats/index.html"},
                      ResolveCase{"/stats/", "/stats/index.html"}, ResolveCase{"/rooms/", "/rooms/index.html"},
                      ResolveCase{"/rooms", "/rooms/index.html"}, ResolveCase{"/rooms/index.txt", "/rooms/index.txt"},
                      ResolveCase{"/about", "/about.html"}, ResolveCase{"/404", "/404.html"},
                      // "%2F" decodes to "/": "/%2Fx" is "//x", its leading "/" dropped, leaving "/x".
                      ResolveCase{"/%2Fx", "/x"}, ResolveCase{"%2Fx", "/x"},
                      ResolveCase{"/assets/app%2Ejs", "/assets/app.js"}, ResolveCase{"/r%C3%BCmi.txt", "/r\xC3\xBCmi.txt"},
                      // Invalid sequences are kept, never rejected; unknown paths get the start page.
                      ResolveCase{"/%zz", "/index.html"}, ResolveCase{"/%", "/index.html"},
                      ResolveCase{"/%FF", "/index.html"}, ResolveCase{"/nope", "/index.html"},
                      ResolveCase{"/nope/deeper/", "/index.html"}, ResolveCase{"/stats//", "/index.html"},
                      ResolveCase{"/../index.html", "/index.html"}, ResolveCase{"/x/", "/x"}));

// Bytes are decoded first and checked as UTF-8 afterwards. "%C3" is a sequence cut short and gives
// one U+FFFD (EF BF BD). "%ED%A0%80" gives three: A0 may not follow ED, so ED ends alone, and A0
// and 80 are then stray bytes.
TEST(PercentDecode, DecodesValidAndKeepsInvalidSequences) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"a%20b", "a b"},          {"%2Fx", "/x"},           {"%zz", "%zz"},     {"%", "%"},
      {"%4", "%4"},              {"100%", "100%"},          {"%41%42", "AB"},   {"+", "+"},
      {"%C3%BC", "\xC3\xBC"},    {"%FF", "\xEF\xBF\xBD"},   {"%C3", "\xEF\xBF\xBD"},
      {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is not UTF-8
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mb::assets::percent_decode_lossy(c.in), std::string(c.out, std::strlen(c.out)))
        << "input " << c.in;
  }
  // Kept out of the table above because its C strings end at the first NUL; the expected value
  // here is a string of length one.
  EXPECT_EQ(mb::assets::percent_decode_lossy("%00"), std::string(1, '\0'));
}

TEST(ContentType, FollowsTheNameThenTheContent) {
  struct Case {
    const char* name;
    const char* body;
    const char* type;
  };
  const Case cases[] = {
      {"/index.html", "", "text/html; charset=utf-8"},
      {"/assets/index-abc.js", "", "text/javascript; charset=utf-8"},
      {"/assets/index.CSS", "", "text/css; charset=utf-8"},
      {"/rooms/index.txt", "", "text/plain; charset=utf-8"},
      {"/velmo@1.5.0/manifest.json", "{}", "application/json"},
      {"/icon.svg", "<svg/>", "image/svg+xml"},
      {"/page", "  <!DOCTYPE html><p>", "text/html; charset=utf-8"},
      {"/image", "\x89PNG\r\n\x1a\n....", "image/png"},
      {"/notes", "plain words", "text/plain; charset=utf-8"},
      {"/blob", "\x01\x02\xFF", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mb::assets::content_type_for(c.name, c.body), c.type) << c.name;
  }
}

TEST(Serve, AnswersWithBodyTypeAndStatus) {
  mb::testing::FixtureTable fixture(fixture_files());
  const AssetTable table(fixture.table());
  const auto r = table.serve("/stats");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.content_type, "text/html; charset=utf-8");
  EXPECT_EQ(r.body, "<!doctype html><title>stats</title>");
  EXPECT_EQ(table.serve("/rooms/index.txt").content_type, "text/plain; charset=utf-8");
  EXPECT_EQ(table.serve("/unknown/route").body, "<!doctype html><title>start</title>");
}

TEST(Serve, ADamagedBodyIsARealErrorResponse) {
  mb::testing::FixtureTable fixture(fixture_files());
  // XOR with a nonzero constant changes each byte but not the blob's size, so offsets and sizes
  // still fit and the damage shows only when a body is decompressed.
  for (char& c : fixture.blob()) c = static_cast<char>(c ^ 0x5A);
  const AssetTable table(fixture.table());
  const auto r = table.serve("/");
  EXPECT_EQ(r.status, 500);
  // The message names the key that "/" resolved to, not the path as requested.
  EXPECT_EQ(r.body, "could not decompress /index.html");
}

// An unknown path normally falls back to "/index.html"; with that key absent there is nothing to
// fall back to.
TEST(Serve, ATableWithoutStartPageAnswers404) {
  mb::testing::FixtureTable fixture(std::map<std::string, std::string>{{"/a.txt", "a"}});
  const AssetTable table(fixture.table());
  EXPECT_EQ(table.serve("/missing").status, 404);
}

// Each block damages a fresh fixture in one way, so a refusal can have only that cause.
TEST(Validate, RefusesUnsortedKeysAndBodiesOutsideTheBlob) {
  {
    mb::testing::FixtureTable fixture(fixture_files());
    std::swap(fixture.entries()[0], fixture.entries()[1]);
    EXPECT_FALSE(AssetTable(fixture.table()).validate().ok());
  }
  {
    mb::testing::FixtureTable fixture(fixture_files());
    // One byte more than the whole blob cannot fit at any offset, not even at 0.
    fixture.bodies()[0].size = fixture.blob().size() + 1;
    EXPECT_FALSE(AssetTable(fixture.table()).validate().ok());
  }
  {
    mb::testing::FixtureTable fixture(fixture_files());
    // Nine files give at most nine bodies, so index 999 points past the body list.
    fixture.entries()[0].body = 999;
    EXPECT_FALSE(AssetTable(fixture.table()).validate().ok());
  }
}

// The table compiled into the host from ui/dist.
TEST(EmbeddedTable, EveryFileOfTheUiBuildComesBackByteIdentical) {
  const AssetTable table(mb::assets::embedded_assets());
  ASSERT_TRUE(table.validate().ok());
  const fs::path root = MB_UI_DIST;
  std::size_t files = 0;
  std::set<std::string> distinct;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // Binary mode keeps line endings as they are on disk; text mode on Windows would turn CR LF
    // into LF and the comparison would fail.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    distinct.insert(ss.str());
    // Keys start with "/" and use forward slashes on all platforms, so rooms/index.html under the
    // root becomes "/rooms/index.html".
    const std::string key = "/" + fs::relative(entry.path(), root).generic_string();
    const auto ref = table.find(key);
    ASSERT_TRUE(ref.has_value()) << key << " is missing from the table";
    auto body = table.decompress(*ref);
    ASSERT_TRUE(body.ok()) << body.error();
    EXPECT_EQ(body.value(), ss.str()) << key;
  }
  // The loop has shown that each file on disk is in the table; equal counts then rule out extra
  // keys. The next check does the same for bodies: files with equal content must share one.
  EXPECT_EQ(files, table.size()) << "the table holds keys that are not in the UI build";
  EXPECT_EQ(distinct.size(), mb::assets::embedded_assets().body_count) << "one body per distinct content";
}

// "/%2Fx" gets the start page here, though the fixture table above answers it with its own "/x".
TEST(EmbeddedTable, RoutesResolveToTheirPages) {
  const AssetTable table(mb::assets::embedded_assets());
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/index.html"},           {"/stats", "/stats/index.html"},   {"/rooms/", "/rooms/index.html"},
      {"/rooms", "/rooms/index.html"}, {"/settings/", "/settings/index.html"},
      {"/%2Fx", "/index.html"},       {"/%zz", "/index.html"},           {"/no/such/page", "/index.html"},
  };
  for (const auto& [request, key] : cases) {
    const auto ref = table.resolve(request);
    ASSERT_TRUE(ref.has_value()) << request;
    EXPECT_EQ(ref->key, key) << request;
  }
}

}  // namespace
