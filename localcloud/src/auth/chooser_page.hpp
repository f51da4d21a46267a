// The account chooser shown at the authorization endpoint: pick a local
// account, create one, or cancel. Plain HTML with inline styles, no script.
#pragma once

#include "auth/account_store.hpp"

#include <string>
#include <vector>

namespace lc::auth {

struct ChooserView {
  // Hidden form field tying the answer to the request. It is unguessable,
  // issued only with the page and used once, so it is also the form's
  // anti-forgery token.
  std::string requestId;
  std::string clientLabel;  // who asks, e.g. "Mossbright (desktop)"
  std::vector<GoogleAccount> accounts;
  std::string error;        // shown above the create form when not empty
  std::string typedName;    // kept after a failed create
  std::string typedEmail;
  // Password mode: no account list; sign in with e-mail and password, and
  // new accounts choose a password.
  bool passwords = false;
};

inline constexpr std::size_t kMaxDisplayNameCharacters = 64;

std::string renderChooser(const ChooserView& view);

// A page that only explains a problem (unknown client, expired request...).
std::string renderProblem(const std::string& title, const std::string& message);

}  // namespace lc::auth
