#include "auth/http_util.hpp"

#include "auth/form.hpp"


namespace lc::auth {


std::string decodedPath(const http::Request& request) { return percentDecode(request.path, false); }

}  // namespace lc::auth
