#include "app/options.hpp"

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
         "  --static DIR    also serve the files of DIR (e.g. ui/dist) to plain browsers\n"
         "  --help          show this text\n"
         "\n"
         "Exactly one of --data and --memory is required.\n";
}

ParsedOptions parse_options(const std::vector<std::string>& args) {
  ParsedOptions out;
  auto& o = out.options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const char* name) -> const std::string* {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        out.error = std::string(name) + " needs a value";
        return nullptr;
      }
      return &args[++i];
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
      return out;
    } else if (a == "--port") {
      auto v = value("--port");
      if (!v) return out;
      unsigned port = 0;
      auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), port);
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
    } else {
      out.error = "unknown option \"" + a + "\"";
      return out;
    }
  }
  if (o.memory && o.data_dir) out.error = "use either --data DIR or --memory, not both";
  else if (!o.memory && !o.data_dir) out.error = "give --data DIR or --memory";
  return out;
}

}  // namespace lc::app
