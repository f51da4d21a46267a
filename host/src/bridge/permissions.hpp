// Who may call what: host commands are granted per window label and page
// origin. Deny by default; a caller must match a grant exactly.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace mb::bridge {

// The page a call came from, as the web engine reports it (never what the
// page says about itself).
struct Caller {
  std::string window_label;
  std::string origin;  // "scheme://host[:port]" of the top frame, or "null"
  std::uint64_t page = 0;  // which page load of the window (PageMessage::page)
};

struct Grant {
  std::string_view window_label;
  std::string_view origin;
  std::span<const std::string_view> commands;
};

enum class Access { Allowed, UnknownCommand, Denied };

// Every command the host knows, granted or not.
std::span<const std::string_view> known_commands();

// The grants of this build: the main window on the host's own origin.
std::span<const Grant> default_grants();

Access check_access(std::span<const Grant> grants, const Caller& caller, std::string_view command);

// The shell's error texts for refused calls.
std::string command_not_found_error(std::string_view command);
std::string permission_error(std::string_view command, const Caller& caller);

}  // namespace mb::bridge
