/*
 * Builds the account chooser and a plain problem page as HTML strings, keeping nothing between
 * calls. The chooser is a set of forms that post to one address and differ by a hidden "action"
 * value: choose, create or cancel. With passwords on, the user types an e-mail and password and
 * the known accounts are not listed; otherwise each account is a button. Both pages end in page(),
 * which adds the shared head and style. Text from the view is escaped where it is put into the
 * markup.
 */
#include "auth/chooser_page.hpp"

#include "auth/form.hpp"
#include "auth/password.hpp"

namespace lc::auth {

namespace {

constexpr const char* kStyle = R"css(
:root{color-scheme:dark;--bg:#10151a;--panel:#18212a;--line:#2a3744;--text:#e6efe9;--muted:#8fa3a0;--mint:#5ff0b5;--mint-dark:#1d5c47;--danger:#ff7b7b}
*{box-sizing:border-box}
body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;background:var(--bg);
  background-image:linear-gradient(45deg,#131a20 25%,transparent 25%),linear-gradient(-45deg,#131a20 25%,transparent 25%);
  background-size:16px 16px;color:var(--text);font:15px/1.5 "DejaVu Sans Mono",ui-monospace,monospace}
main{width:min(420px,92vw);background:var(--panel);border:4px solid var(--line);box-shadow:6px 6px 0 #06090c;padding:24px}
h1{font-size:20px;margin:0 0 4px;letter-spacing:1px}
h1 span{color:var(--mint)}
p{margin:0 0 16px;color:var(--muted)}
h2{font-size:13px;text-transform:uppercase;letter-spacing:2px;color:var(--muted);margin:20px 0 8px}
button,input{font:inherit}
.account{display:block;width:100%;text-align:left;margin:0 0 8px;padding:10px 12px;background:#121a21;color:var(--text);
  border:3px solid var(--line);cursor:pointer}
.account small{display:block;color:var(--muted)}
.account:hover,.account:focus-visible{border-color:var(--mint);outline:none}
label{display:block;margin:0 0 10px;color:var(--muted)}
label small{font-size:12px}
input{display:block;width:100%;margin-top:4px;padding:8px 10px;background:#0d1318;color:var(--text);border:3px solid var(--line)}
input:focus-visible{border-color:var(--mint);outline:none}
.row{display:flex;gap:8px;margin-top:8px}
.primary{flex:1;padding:10px;background:var(--mint);color:#08130e;border:3px solid var(--mint);font-weight:bold;cursor:pointer;box-shadow:3px 3px 0 var(--mint-dark)}
.primary:focus-visible{outline:3px solid var(--text);outline-offset:2px}
.cancel{padding:10px 14px;background:transparent;color:var(--muted);border:3px solid var(--line);cursor:pointer}
.cancel:focus-visible,.cancel:hover{border-color:var(--danger);color:var(--danger);outline:none}
.error{border:3px solid var(--danger);color:var(--danger);padding:8px 10px;margin:0 0 12px}
)css";

// Escapes the title but inserts `body` as it stands, so callers must escape the texts they put
// into it. The style is inline and the icon an empty data URL, so the browser needs no further
// request to show the page.
std::string page(const std::string& title, const std::string& body) {
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
         "<link rel=\"icon\" href=\"data:,\"><title>" + htmlEscape(title) + "</title><style>" + kStyle + "</style></head><body><main>" +
         body + "</main></body></html>";
}

}  // namespace

std::string renderChooser(const ChooserView& view) {
  const std::string hidden =
      "<input type=\"hidden\" name=\"request\" value=\"" + htmlEscape(view.requestId) + "\">";
  // Left open: each use adds its own action and fields and then closes the form. Starting from
  // this string is what makes every action, cancel included, carry the request id.
  const std::string form = "<form method=\"post\" action=\"/o/oauth2/v2/auth\">" + hidden;
  // Empty without an error, so it can be appended unasked. With passwords it stands above both
  // forms; without them it goes inside the create form.
  const std::string errorBox =
      view.error.empty() ? std::string() : "<div class=\"error\" role=\"alert\">" + htmlEscape(view.error) + "</div>";
  const std::string nameLimit = std::to_string(kMaxDisplayNameCharacters);
  std::string body = "<h1>Choose an <span>account</span></h1><p>to continue to " +
                     htmlEscape(view.clientLabel) + "</p>";
  // Keeps autofocus to one element at most. With passwords it is the sign-in e-mail, or nothing
  // after an error. Without them it is the first account button, or the display name when there
  // are no accounts or an error is shown.
  bool focusCreate;
  if (view.passwords) {
    body += errorBox;
    body += "<h2>Sign in</h2>" + form + "<input type=\"hidden\" name=\"action\" value=\"choose\">";
    body += "<label>E-mail<input name=\"email\" type=\"email\" maxlength=\"254\" required autocomplete=\"username\"" +
            std::string(view.error.empty() ? " autofocus" : "") + "></label>";
    body += "<label>Password<input name=\"password\" type=\"password\" required autocomplete=\"current-password\"></label>";
    body += "<div class=\"row\"><button class=\"primary\" type=\"submit\">Sign in</button></div></form>";
    body += "<h2>Or create an account</h2>";
    focusCreate = false;
  } else {
    if (!view.accounts.empty()) {
      body += form + "<input type=\"hidden\" name=\"action\" value=\"choose\">";
      // After an error no account button takes the focus, as the display name gets it below.
      bool first = view.error.empty();
      for (const auto& a : view.accounts) {
        // A form sends the name and value of the clicked button only, so the post carries the
        // chosen account's sub without any script.
        body += "<button class=\"account\" type=\"submit\" name=\"account\" value=\"" + htmlEscape(a.sub) +
                "\"" + (first ? " autofocus" : "") + ">" + htmlEscape(a.name) + "<small>" +
                htmlEscape(a.email) + "</small></button>";
        first = false;
      }
      body += "</form>";
    }
    body += "<h2>" + std::string(view.accounts.empty() ? "Create an account" : "Or use another account") + "</h2>";
    focusCreate = view.accounts.empty() || !view.error.empty();
  }
  body += form + "<input type=\"hidden\" name=\"action\" value=\"create\">";
  if (!view.passwords) body += errorBox;
  body += "<label>Display name <small>(up to " + nameLimit + " characters)</small><input name=\"name\" maxlength=\"" +
          nameLimit + "\" required autocomplete=\"name\" value=\"" + htmlEscape(view.typedName) + "\"" +
          (focusCreate ? " autofocus" : "") + "></label>";
  // The name and e-mail are filled in again from the view, so they need not be retyped; the
  // password fields never get a value.
  body += "<label>E-mail<input name=\"email\" type=\"email\" maxlength=\"254\" required autocomplete=\"email\" value=\"" +
          htmlEscape(view.typedEmail) + "\"></label>";
  if (view.passwords) {
    // The hint and the browser's own check use the same constant and cannot drift apart. The
    // attribute only helps the user: a client can ignore it, so the code that takes the post must
    // check the length itself.
    body += "<label>Password <small>(at least " + std::to_string(kMinPasswordLength) +
            " characters)</small><input name=\"password\" type=\"password\" minlength=\"" +
            std::to_string(kMinPasswordLength) + "\" required autocomplete=\"new-password\"></label>";
  }
  body += "<div class=\"row\"><button class=\"primary\" type=\"submit\">Create and continue</button></div></form>";
  // A form of its own, so the required fields of the other forms do not keep the browser from
  // sending it.
  body += form + "<input type=\"hidden\" name=\"action\" value=\"cancel\">"
          "<div class=\"row\"><button class=\"cancel\" type=\"submit\">Cancel</button></div></form>";
  return page("Sign in - localcloud", body);
}

// Both arguments are plain text. Escaped beforehand, they would be escaped twice and show entities
// to the reader.
std::string renderProblem(const std::string& title, const std::string& message) {
  return page(title, "<h1>" + htmlEscape(title) + "</h1><p>" + htmlEscape(message) + "</p>");
}

}  // namespace lc::auth
