// Any request path against a small table: resolution always lands on a key
// of the table (the start page at worst) and serving never fails.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "assets/asset_table.hpp"
#include "fixture_table.hpp"
#include "shared/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static mb::testing::FixtureTable fixture(std::map<std::string, std::string>{
      {"/index.html", "<!doctype html>start"},
      {"/404.html", "<!doctype html>404"},
      {"/rooms/index.html", "<!doctype html>rooms"},
      {"/rooms/index.txt", "payload"},
      {"/assets/app.js", "x"},
  });
  static const mb::assets::AssetTable table(fixture.table());
  const std::string path(reinterpret_cast<const char*>(data), size);
  const auto ref = table.resolve(path);
  if (!ref || !table.find(ref->key)) std::abort();
  if (table.serve(path).status != 200) std::abort();
  const std::string decoded = mb::assets::percent_decode_lossy(path);
  if (!mb::utf8::valid(decoded)) std::abort();  // the output is valid UTF-8
  return 0;
}
