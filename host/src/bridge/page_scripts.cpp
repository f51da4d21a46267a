/*
 * Builds the JavaScript that carries calls, answers and host events between a page and the host. A
 * call made with invoke is stored in pending under a fresh id and sent as a DOM event to the
 * bridge world, which posts its text to the host. The answer comes back through __mbSettle as
 * another DOM event, and its id picks the promise to settle. Host events take the same way in
 * without an id, so nothing is settled for them. The functions below fill the placeholders of the
 * two fixed scripts, or wrap values as JSON literals in short statements.
 */
#include "bridge/page_scripts.hpp"

namespace mb::bridge {
namespace {

// Page world. Keep in step with ui/shell/host/, which reads
// window.__MB_BRIDGE__ and the replaced Notification.
constexpr std::string_view kPageWorld = R"JS((() => {
  if (window.__MB_BRIDGE__) return;
  const CALL = 'mossbright:bridge-call';
  const REPLY = 'mossbright:bridge-reply';
  const EVENT = 'mossbright:host-event';
  const pending = new Map();
  const listeners = new Set();
  let nextId = 1;
  // Events the host sends on its own ({name, value}), to every listener.
  document.addEventListener(EVENT, (event) => {
    let msg;
    try { msg = JSON.parse(String(event.detail)); } catch { return; }
    if (!msg || typeof msg.name !== 'string') return;
    for (const listener of [...listeners]) {
      try { listener(msg.name, msg.value); } catch {}
    }
  });
  document.addEventListener(REPLY, (event) => {
    let msg;
    try { msg = JSON.parse(String(event.detail)); } catch { return; }
    const entry = pending.get(msg.id);
    if (!entry) return;
    pending.delete(msg.id);
    if (msg.ok) entry.resolve(msg.value); else entry.reject(msg.value);
  });
  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      let text;
      try {
        text = JSON.stringify({ id, cmd: String(cmd), args: args === undefined ? {} : args });
      } catch (e) {
        pending.delete(id);
        reject(String(e && e.message || e));
        return;
      }
      document.dispatchEvent(new CustomEvent(CALL, { detail: text }));
    });
  }

  // The page's standard notifications go to the host's notification service.
  let permission = 'default';
  const normalise = (p) => (p === 'granted' || p === 'denied') ? p : 'default';
  class HostNotification extends EventTarget {
    static get permission() { return permission; }
    static async requestPermission(callback) {
      let result = 'default';
      try { result = normalise(await invoke('notification.request_permission', {})); } catch {}
      permission = result;
      if (typeof callback === 'function') callback(result);
      return result;
    }
    constructor(title, options) {
      super();
      const o = options || {};
      this.title = String(title);
      this.body = o.body === undefined ? '' : String(o.body);
      this.tag = o.tag === undefined ? '' : String(o.tag);
      this.data = o.data === undefined ? null : o.data;
      this.onclick = null; this.onclose = null; this.onerror = null; this.onshow = null;
      invoke('notification.notify', { options: { title: this.title, body: this.body } }).catch(() => {});
    }
    close() {}
  }
  Object.defineProperty(window, 'Notification', { value: HostNotification, writable: true, configurable: true });
  window.addEventListener('load', () => { permission = 'granted'; });

  Object.defineProperty(window, '__MB_BRIDGE__', {
    value: Object.freeze({
      invoke,
      windowLabel: __LABEL__,
      setNotificationPermission(p) { permission = normalise(p); },
      onHostEvent(listener) {
        if (typeof listener !== 'function') return () => {};
        listeners.add(listener);
        return () => { listeners.delete(listener); };
      },
    }),
    enumerable: false,
  });
})();
)JS";

// The three event names are written out again here and must equal CALL, REPLY and EVENT in
// kPageWorld; if one differs, its messages reach no listener and calls stay pending. The message
// handler has to exist before this runs, because the script returns early without it and then
// neither global function is defined. Each detail is turned into text since the page side parses
// it with JSON.parse.
constexpr std::string_view kBridgeWorldScript = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.__HANDLER__;
  if (!handler) return;
  document.addEventListener('mossbright:bridge-call', (event) => {
    if (typeof event.detail === 'string') handler.postMessage(event.detail);
  });
  globalThis.__mbSettle = (id, ok, value) => {
    document.dispatchEvent(new CustomEvent('mossbright:bridge-reply', {
      detail: JSON.stringify({ id, ok, value }),
    }));
  };
  globalThis.__mbHostEvent = (name, value) => {
    document.dispatchEvent(new CustomEvent('mossbright:host-event', {
      detail: JSON.stringify({ name, value }),
    }));
  };
})();
)JS";

// The search goes on behind the inserted text, so a replacement that itself contains `from` is not
// expanded again: "a" to "aa" turns "a" into "aa" and resumes at 2. `from` must not be empty, as
// an empty text is found at every position and the loop would not end.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
}

}  // namespace

std::string page_world_script(std::string_view window_label) {
  std::string body(kPageWorld);
  // The literal brings its own quotes, which is why the placeholder stands bare in the script: the
  // label main gives windowLabel: "main". A quote inside a label is escaped and cannot end the
  // text early.
  replace_all(body, "__LABEL__", json_literal(Json(std::string(window_label))));
  return body;
}

// The property is neither writable nor configurable, so running the script twice in one window
// throws. Object.freeze covers the top level only; nested objects can still be changed. The
// closing newline lets another script follow directly.
std::string host_info_script(const Json& host_info) {
  if (!host_info.is_object()) return {};
  return "Object.defineProperty(window,'__MB_HOST__',{value:Object.freeze(" + json_literal(host_info) + ")});\n";
}

// Must be evaluated in the bridge world after its script has run, since that is where
// __mbHostEvent is defined. The name saved with the value 3 gives
// globalThis.__mbHostEvent("saved",3);
std::string host_event_script(std::string_view name, const Json& value) {
  return "globalThis.__mbHostEvent(" + json_literal(Json(std::string(name))) + "," + json_literal(value) + ");";
}

std::string bridge_world_script() {
  std::string body(kBridgeWorldScript);
  // Unlike the window label, the name goes in as a bare property name, so kMessageHandler has to
  // be a valid JavaScript identifier.
  replace_all(body, "__HANDLER__", kMessageHandler);
  return body;
}

}  // namespace mb::bridge
