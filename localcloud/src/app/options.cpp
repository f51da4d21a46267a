/*
 * Turns the command line into an Options value or one message saying why it was refused.
 * parse_options walks the arguments once from left to right and stores values as it goes, checking
 * those with a restricted form first. The first bad argument ends the walk, leaving error set and
 * the options filled only up to that point. Rules that span several options wait until the walk is
 * over, so the order of the options does not matter to them.
 */
#include "app/options.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace lc::app {

std::string usage() {
  return "Usage: localcloud [options]\n"
         "A local stand-in for Firebase Auth and Firestore that the Firebase JS SDK talks to\n"
         "through its emulator settings.\n"
         "\n"
         "Options:\n"
         "  --port P        TCP port to listen on (default 8080; 0 picks a free port)\n"
         "  --host H        address to bind (default 127.0.0.1; loopback only answers\n"
         "                  requests addressed to a loopback host name)\n"
         "  --data DIR      keep data in DIR (created if missing)\n"
         "  --memory        keep data in memory only (lost on exit)\n"
         "  --project ID    project id reported to clients (default demo-mossbright)\n"
         "  --static DIR    also serve the files of DIR (e.g. ui/dist) to plain browsers;\n"
         "                  pages served from it may call the server\n"
         "  --allow-origin ORIGIN\n"
         "                  let browser pages of ORIGIN (e.g. http://127.0.0.1:5173)\n"
         "                  call the server (repeatable); other origins are refused\n"
         "  --allow-loopback-origins\n"
         "                  tests: let pages of any loopback origin (http://127.0.0.1:*,\n"
         "                  http://localhost:*) call the server\n"
         "  --allow-private-network\n"
         "                  answer Chromium's private-network preflights of allowed origins\n"
         "  --allow-reset   serve the test control endpoints: delete every document,\n"
         "                  count the listens clients hold open\n"
         "                  (tests; also on with --open-access); otherwise they are 404\n"
         "  --instance-token TOKEN\n"
         "                  GET /__localcloud/instance answers {\"token\":\"TOKEN\"} so the\n"
         "                  process that started the server can recognise it\n"
         "  --stop-on-stdin-eof\n"
         "                  stop when standard input ends, if it is a pipe: how the process\n"
         "                  that started the server asks it to stop (input from a terminal,\n"
         "                  /dev/null or a file is not watched)\n"
         "  --public-name NAME\n"
         "                  a host name clients use to reach a non-loopback --host\n"
         "                  (repeatable); required, with password-protected accounts,\n"
         "                  to bind beyond loopback\n"
         "  --tls-cert FILE --tls-key FILE\n"
         "                  serve HTTPS with this PEM certificate (chain) and key;\n"
         "                  required to bind beyond loopback\n"
         "  --require-indexes\n"
         "                  refuse, as Firestore does, a query that needs a composite index\n"
         "                  not declared in firebase/firestore.indexes.json (built in)\n"
         "  --indexes FILE  the index file to hold queries to (implies --require-indexes)\n"
         "  --backup FILE   write a consistent copy of the --data folder into FILE and\n"
         "                  exit; safe while a server runs on that folder\n"
         "  --restore FILE  write the backup FILE into the --data folder, which must\n"
         "                  hold no data yet, and exit\n"
         "  --help          show this text\n"
         "\n"
         "Exactly one of --data and --memory is required.\n";
}

std::string normalized_origin(std::string_view text) {
  const size_t sep = text.find("://");
  if (sep == std::string_view::npos || sep == 0 || text.size() > 300) return {};
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c <= 0x20 || c >= 0x7F || (c == '/' && i > sep + 2) || c == '?' || c == '#' || c == '@' || c == '\\')
      return {};
    out += static_cast<char>(std::tolower(c));
  }
  if (out.size() == sep + 3) return {};
  for (size_t i = 0; i < sep; ++i) {
    const char c = out[i];
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return {};
  }
  return out;
}

namespace {
// 253 characters is the longest DNS name in text form. Colon and brackets are let through so that
// an IPv6 literal such as [::1] can be given.
bool valid_host_name(std::string_view name) {
  if (name.empty() || name.size() > 253) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == ':' || c == '[' || c == ']';
  });
}
// None of the accepted characters needs escaping inside a JSON string, which matters because the
// token is echoed in a JSON answer.
bool valid_token(std::string_view token) {
  if (token.size() < 8 || token.size() > 256) return false;
  return std::all_of(token.begin(), token.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == '~';
  });
}
}  // namespace

ParsedOptions parse_options(const std::vector<std::string>& args) {
  ParsedOptions out;
  auto& o = out.options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the argument after the option and moves i onto it, so the loop's own increment then
    // steps past the value. A missing or empty value sets the error and returns null, on which
    // each caller returns at once.
    auto value = [&](const char* name) -> const std::string* {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        out.error = std::string(name) + " needs a value";
        return nullptr;
      }
      return &args[++i];
    };
    // Returns before the checks after the loop, so --help works without --data or --memory. An
    // error in an earlier argument still wins, because the walk has ended by then.
    if (a == "--help" || a == "-h") {
      o.help = true;
      return out;
    } else if (a == "--port") {
      auto v = value("--port");
      if (!v) return out;
      unsigned port = 0;
      auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), port);
      // from_chars stops at the first character it cannot use, so "80x" is caught by the
      // comparison with the end, and a number too large for unsigned by ec. 70000 parses but fails
      // the range test, which also keeps the cast to uint16_t lossless.
      if (ec != std::errc() || p != v->data() + v->size() || port > 65535) {
        out.error = "--port must be a number from 0 to 65535, not \"" + *v + "\"";
        return out;
      }
      o.port = static_cast<uint16_t>(port);
    } else if (a == "--host") {
      auto v = value("--host");
      if (!v) return out;
      o.host = *v;
    } else if (a == "--data") {
      auto v = value("--data");
      if (!v) return out;
      o.data_dir = *v;
    } else if (a == "--memory") {
      o.memory = true;
    } else if (a == "--project") {
      auto v = value("--project");
      if (!v) return out;
      for (char c : *v) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) {
          out.error = "--project takes letters, digits and '-' only";
          return out;
        }
      }
      o.project = *v;
    } else if (a == "--static") {
      auto v = value("--static");
      if (!v) return out;
      o.static_dir = *v;
    } else if (a == "--allow-origin") {
      auto v = value("--allow-origin");
      if (!v) return out;
      const std::string origin = normalized_origin(*v);
      if (origin.empty() || origin.ends_with("/")) {
        out.error = "--allow-origin takes an origin such as http://127.0.0.1:5173, not \"" + *v + "\"";
        return out;
      }
      // Repeated options add to this list, as they do for --public-name; for options with a single
      // value the last one given wins.
      o.allow_origins.push_back(origin);
    } else if (a == "--allow-loopback-origins") {
      o.allow_loopback_origins = true;
    } else if (a == "--allow-private-network") {
      o.allow_private_network = true;
    } else if (a == "--allow-reset") {
      o.allow_reset = true;
    } else if (a == "--stop-on-stdin-eof") {
      o.stop_on_stdin_eof = true;
    } else if (a == "--instance-token") {
      auto v = value("--instance-token");
      if (!v) return out;
      if (!valid_token(*v)) {
        out.error = "--instance-token takes 8 to 256 letters, digits, '-', '_', '.' or '~'";
        return out;
      }
      o.instance_token = *v;
    } else if (a == "--public-name") {
      auto v = value("--public-name");
      if (!v) return out;
      if (!valid_host_name(*v)) {
        out.error = "--public-name takes a host name such as study.example.lan";
        return out;
      }
      std::string lower = *v;
      // Host names ignore case, so one spelling is stored: Study.Example.LAN becomes
      // study.example.lan. The lambda takes unsigned char because tolower is undefined for
      // negative values.
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      o.public_names.push_back(lower);
    } else if (a == "--require-indexes") {
      o.require_indexes = true;
    } else if (a == "--indexes") {
      auto v = value("--indexes");
      if (!v) return out;
      o.indexes_file = *v;
      o.require_indexes = true;
    } else if (a == "--tls-cert" || a == "--tls-key" || a == "--backup" || a == "--restore") {
      // The four options differ only in the field they fill, so they share one branch. The
      // reference a still names the option after value has moved i on, so the choice below remains
      // correct.
      auto v = value(a.c_str());
      if (!v) return out;
      (a == "--tls-cert" ? o.tls_cert : a == "--tls-key" ? o.tls_key : a == "--backup" ? o.backup_file : o.restore_file) = *v;
    } else {
      out.error = "unknown option \"" + a + "\"";
      return out;
    }
  }
  // Each failure in the loop has already returned, so error is empty here and the first broken
  // rule sets it. The last rule can only fire together with --memory, since a command line with
  // neither storage option stops at the second: "--memory --backup f" reports that --backup needs
  // --data DIR.
  if (o.memory && o.data_dir) out.error = "use either --data DIR or --memory, not both";
  else if (!o.memory && !o.data_dir) out.error = "give --data DIR or --memory";
  else if (o.tls_cert.has_value() != o.tls_key.has_value()) out.error = "--tls-cert and --tls-key go together";
  else if (o.backup_file && o.restore_file) out.error = "use either --backup or --restore, not both";
  else if ((o.backup_file || o.restore_file) && !o.data_dir)
    out.error = std::string(o.backup_file ? "--backup" : "--restore") + " needs --data DIR";
  return out;
}

}  // namespace lc::app
