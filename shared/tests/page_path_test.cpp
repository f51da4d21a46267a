#include "shared/page_path.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mb::pages {
namespace {

using Files = std::vector<std::string>;

TEST(CandidateFiles, TriesTheNameThenHtmlThenTheFolderIndex) {
  const struct {
    const char* path;
    Files folder;
    Files name;
  } cases[] = {
      {"", {"index.html"}, {"index.html"}},
      {"about", {"about", "about.html", "about/index.html"}, {"about", "about.html", "about/index.html"}},
      {"assets/app.js", {"assets/app.js", "assets/app.js.html", "assets/app.js/index.html"},
       {"assets/app.js", "assets/app.js.html", "assets/app.js/index.html"}},
      // A trailing slash names the folder for a file server; for the host it
      // is a name like any other, its one accepted slash already gone.
      {"rooms/", {"rooms/index.html"}, {"rooms/", "rooms/.html", "rooms//index.html"}},
      {"/", {"/index.html"}, {"/", "/.html", "//index.html"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(candidate_files(c.path, TrailingSlash::folder), c.folder);
    EXPECT_EQ(candidate_files(c.path, TrailingSlash::name), c.name);
  }
}

}  // namespace
}  // namespace mb::pages
