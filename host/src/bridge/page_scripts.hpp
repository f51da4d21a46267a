// The scripts the host injects into its own pages before their scripts run.
//
// Two script worlds keep the transport out of the page's reach:
//  - the bridge world (isolated) holds the message channel to the host and
//    the function the host calls to settle answers;
//  - the page world gets `window.__MB_BRIDGE__` (invoke + metadata) and the
//    replaced `Notification`, and talks to the bridge world through DOM
//    events on the document, carrying JSON text only.
// Both are injected into top frames of the host's own origin only.
#pragma once

#include <string>
#include <string_view>

#include "bridge/message.hpp"

namespace mb::bridge {

inline constexpr std::string_view kBridgeWorld = "mossbright-bridge";
inline constexpr std::string_view kMessageHandler = "mbBridge";

std::string page_world_script(std::string_view window_label);

// Defines `window.__MB_HOST__` (frozen) from an object of facts about the
// host, e.g. {"cloudUrl": "http://127.0.0.1:PORT"}; empty for a non-object.
std::string host_info_script(const Json& host_info);
std::string bridge_world_script();

// The script (evaluated where answers are, Shell::answer_page) that hands
// the page an event of the host's own: `window.__MB_BRIDGE__.onHostEvent`
// listeners get (name, value). Both are inert literals.
std::string host_event_script(std::string_view name, const Json& value);

}  // namespace mb::bridge
