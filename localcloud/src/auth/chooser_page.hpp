// The account chooser shown at the authorization endpoint: pick a local
// account, create one, or cancel. Plain HTML with inline styles, no script.
#pragma once

#include "auth/account_store.hpp"

#include <string>
#include <vector>

namespace lc::auth {

struct ChooserView {
  std::string requestId;    // hidden form field tying the answer to the request
  std::string clientLabel;  // who asks, e.g. "Mossbright (desktop)"
  std::vector<GoogleAccount> accounts;
  std::string error;        // shown above the create form when not empty
  std::string typedName;    // kept after a failed create
  std::string typedEmail;
};

std::string renderChooser(const ChooserView& view);

// A page that only explains a problem (unknown client, expired request...).
std::string renderProblem(const std::string& title, const std::string& message);

}  // namespace lc::auth
