// Which files answer a page request, the same for the host's compiled-in
// table and the server's folder of static files: "/rooms" and "/rooms/"
// reach rooms/index.html, "/about" about.html.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mb::pages {

// What a path that still ends in "/" names.
enum class TrailingSlash {
  folder,  // the folder: only its index.html ("rooms/" -> rooms/index.html)
  name,    // nothing special: the caller dropped the one slash it accepts
           // before decoding, so what remains is tried like any other name
};

// The files a decoded page path (relative to the site root, without its
// leading "/") may name, in the order to try them: the path itself, then
// with ".html", then its folder's index.html. The site root ("") names
// index.html. Callers check each one lies inside what they serve.
std::vector<std::string> candidate_files(std::string_view path, TrailingSlash slash);

}  // namespace mb::pages
