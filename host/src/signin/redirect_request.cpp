/*
 * Turns the raw bytes of one browser request into an outcome, and an outcome into a complete HTTP
 * answer. classify_request parses the head, compares the Host header, then looks in the query for
 * an error or code and for the matching state. answer_for needs only the kind of outcome, so
 * nothing the request carried appears in the page. No state is kept between calls;
 * request_complete tells the reader when there are enough bytes to classify.
 */
#include "redirect_request.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <utility>

#include "shared/percent.hpp"
#include "shared/utf8.hpp"

namespace mb::signin {
namespace {

namespace http = boost::beast::http;

// Holds copies, because the parser that owns the parsed text is gone when parse_head returns.
struct RequestHead {
  std::string target;
  std::string host;
};

// The request line and Host header of a complete GET head, or nothing when
// the bytes are not one (Beast's parser holds the syntax rules and limits).
std::optional<RequestHead> parse_head(std::string_view bytes) {
  http::request_parser<http::empty_body> parser;
  parser.header_limit(static_cast<std::uint32_t>(kMaxRequestBytes));
  // Stops the parser at the end of the headers; only the head matters here.
  parser.eager(false);
  boost::beast::error_code error;
  parser.put(boost::asio::buffer(bytes.data(), bytes.size()), error);
  // A head cut off before its blank line is turned down just like a malformed one.
  if (error || !parser.is_header_done()) return std::nullopt;
  const auto& request = parser.get();
  if (request.method() != http::verb::get) return std::nullopt;
  // A missing Host header reads as empty, which then fails the comparison in classify_request.
  return RequestHead{std::string(request.target()), std::string(request[http::field::host])};
}

// The look of the local cloud's account chooser, self-contained.
constexpr std::string_view kStyle =
    ":root{color-scheme:dark;--bg:#10151a;--panel:#18212a;--line:#2a3744;--text:#e6efe9;--muted:#8fa3a0;"
    "--mint:#5ff0b5;--danger:#ff7b7b}"
    "*{box-sizing:border-box}"
    "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;background:var(--bg);"
    "background-image:linear-gradient(45deg,#131a20 25%,transparent 25%),"
    "linear-gradient(-45deg,#131a20 25%,transparent 25%);background-size:16px 16px;color:var(--text);"
    "font:15px/1.5 \"DejaVu Sans Mono\",ui-monospace,monospace}"
    "main{width:min(420px,92vw);background:var(--panel);border:4px solid var(--line);box-shadow:6px 6px 0 #06090c;"
    "padding:24px}"
    "h1{font-size:20px;margin:0 0 8px;letter-spacing:1px}"
    "h1 span{color:var(--mint)}h1.failed span{color:var(--danger)}"
    "p{margin:0;color:var(--muted)}";

// The views point at string literals, so the struct can be returned and copied without owning any
// text.
struct PageText {
  int status;
  std::string_view reason;
  std::string_view title;      // the tab's title
  std::string_view heading;    // HTML: the last word is highlighted
  std::string_view message;
  bool failed;
};

PageText page_text(RedirectOutcome::Kind kind) {
  using Kind = RedirectOutcome::Kind;
  switch (kind) {
    case Kind::Authorized:
      return {200, "OK", "Signed in - Mossbright", "Signed <span>in</span>",
              "You can close this tab and return to Mossbright.", false};
    case Kind::Cancelled:
      return {200, "OK", "Sign-in cancelled - Mossbright", "Sign-in <span>cancelled</span>",
              "Sign-in was cancelled. You can close this tab.", true};
    case Kind::Foreign:
      return {200, "OK", "Sign-in failed - Mossbright", "Sign-in <span>failed</span>",
              "Invalid state. This address is not the sign-in Mossbright is waiting for; start again from the app.",
              true};
    case Kind::Refused:
      return {400, "Bad Request", "Mossbright", "Mossbright", "This address only answers the sign-in.", true};
    // Leaves the switch for the neutral page below, which also gives the function a return value
    // on every path.
    case Kind::Ignored:
      break;
  }
  return {200, "OK", "Mossbright", "<span>Mossbright</span>",
          "This page is part of signing in to Mossbright. You can close it.", false};
}

}  // namespace

bool request_complete(std::string_view bytes) {
  // Reaching the byte limit also counts as complete, so a client that never sends a blank line
  // cannot keep the reader going; parse_head then refuses what came.
  return bytes.size() >= kMaxRequestBytes || bytes.find("\r\n\r\n") != std::string_view::npos;
}

std::string_view query_of(std::string_view target) {
  const auto q = target.find('?');
  // Only the first question mark splits: "/?code=a?b" gives "code=a?b".
  return q == std::string_view::npos ? std::string_view{} : target.substr(q + 1);
}

std::optional<std::string> query_param(std::string_view query, std::string_view name) {
  std::size_t start = 0;
  // start may equal the size after a trailing "&": for "a=1&" it becomes 4, the last piece is
  // empty, and the loop ends at the break.
  while (start <= query.size()) {
    const auto amp = query.find('&', start);
    const auto end = amp == std::string_view::npos ? query.size() : amp;
    const std::string_view piece = query.substr(start, end - start);
    // Splits at the first "=", so "code=a=b" has the value "a=b". The name is compared before any
    // decoding, so "c%6Fde=1" does not count as "code".
    if (const auto eq = piece.find('='); eq != std::string_view::npos && piece.substr(0, eq) == name) {
      std::string value = url::percent_decode_lenient(piece.substr(eq + 1));
      // The parameter still counts as present, only with an empty value; nullopt is kept for a
      // name that was not found.
      if (!utf8::valid(value)) value.clear();
      return value;
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return std::nullopt;
}

RedirectOutcome classify_request(std::string_view request_bytes, std::string_view expected_state,
                                 std::uint16_t port) {
  using Kind = RedirectOutcome::Kind;
  const auto head = parse_head(request_bytes.substr(0, kMaxRequestBytes));
  if (!head || head->host != "127.0.0.1:" + std::to_string(port)) return {Kind::Refused, {}};

  const std::string_view query = query_of(head->target);
  auto error = query_param(query, "error");
  auto code = query_param(query, "code");
  // Comes before the state check, so a plain visit or an icon request gets the neutral page
  // instead of a failed sign-in.
  if (!error && !code) return {Kind::Ignored, {}};
  // Only a request that carries this call's state may end it; anyone on the
  // machine can reach the port, the state is what only the browser knows.
  const auto state = query_param(query, "state");
  // Without the test for an empty expected state, a request with a bare "state=" would match a
  // call that has none.
  if (!state || expected_state.empty() || *state != expected_state) return {Kind::Foreign, {}};
  // When a request carries both error and code, the error wins.
  if (error) return {Kind::Cancelled, std::move(*error)};
  // code has a value here: with neither parameter the function returned earlier, and with an error
  // it returned just above.
  return {Kind::Authorized, std::move(*code)};
}

std::string answer_for(RedirectOutcome::Kind kind) {
  // The texts go into the page unescaped, because headings contain their own span tags. Any text
  // added to page_text must therefore already be valid HTML.
  const PageText text = page_text(kind);
  std::string body;
  body += "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">";
  body += "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><title>";
  body += text.title;
  body += "</title><style>";
  body += kStyle;
  body += "</style></head><body><main><h1";
  body += text.failed ? " class=\"failed\">" : ">";
  body += text.heading;
  body += "</h1><p>";
  body += text.message;
  body += "</p></main></body></html>";

  // The body is built first, since Content-Length needs its final size in bytes.
  std::string answer = "HTTP/1.1 " + std::to_string(text.status) + " ";
  answer += text.reason;
  answer +=
      "\r\n"
      "Content-Type: text/html; charset=utf-8\r\n"
      "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; "
      "form-action 'none'; frame-ancestors 'none'\r\n"
      "Cache-Control: no-store\r\n"
      "Referrer-Policy: no-referrer\r\n"
      "X-Content-Type-Options: nosniff\r\n"
      "Content-Length: " +
      std::to_string(body.size()) +
      "\r\n"
      "Connection: close\r\n"
      "\r\n";
  return answer + body;
}

}  // namespace mb::signin
