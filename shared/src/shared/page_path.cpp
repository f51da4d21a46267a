/*
 * Turns a page path into its candidate files: "about" gives about, about.html and
 * about/index.html.
 */
#include "shared/page_path.hpp"

namespace mb::pages {

std::vector<std::string> candidate_files(std::string_view path, TrailingSlash slash) {
  if (path.empty()) return {"index.html"};
  std::string name(path);
  // The empty path has already returned, so back() has a character to read.
  if (slash == TrailingSlash::folder && name.back() == '/') return {name + "index.html"};
  return {name, name + ".html", name + "/index.html"};
}

}  // namespace mb::pages
