/*
 * Shows desktop notifications over the session bus and reports clicks on them. A request passes
 * through two asynchronous steps, fetching the bus and then calling Notify, with one
 * heap-allocated Pending handed from callback to callback until its `done` has run. State lives in
 * a shared_ptr owned by the notifier, while a Pending holds it weakly, so a late answer finds out
 * that the notifier is gone. The ids returned by the service are kept in State, which lets the
 * signal handlers tell our notifications from those of other programs.
 */
#include "platform/gtk/desktop_notifier.hpp"

#include <set>
#include <vector>

#include "core/identity.hpp"
#include "icon/app_icon.hpp"
#include "platform/gtk/gobject_ptr.hpp"

namespace mb::platform::gtk {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// The service sends this key back in ActionInvoked, so the key offered in on_bus and the one
// compared in on_action must stay the same.
constexpr const char* kDefaultAction = "default";
constexpr int kIconSize = 128;
constexpr int kCallTimeoutMs = 10000;

std::string error_text(const GError* e, const char* fallback) {
  return e != nullptr && e->message != nullptr ? e->message : fallback;
}

// The icon as the "image-data" hint: (width, height, rowstride, alpha,
// bits per sample, channels, pixels).
GVariant* icon_hint() {
  // Rendered on the first call and reused. The variant copies the bytes: at 128 pixels a row takes
  // 128 * 4 = 512 bytes and the whole image 65536.
  static const std::vector<std::uint8_t> pixels = icon::render_rgba(kIconSize);
  GVariant* data = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixels.data(), pixels.size(), 1);
  return g_variant_new("(iiibii@ay)", kIconSize, kIconSize, kIconSize * 4, TRUE, 8, 4, data);
}

}  // namespace

// The signal subscriptions hold a raw pointer to this object, so they must end no later than it
// does; the destructor sees to that.
struct DesktopNotifier::State {
  std::function<void()> on_activated;
  GDBusConnection* bus = nullptr;  // owned reference once connected
  guint action_subscription = 0;
  guint closed_subscription = 0;
  std::set<guint32> shown;  // ids of our notifications still on screen

  ~State() {
    if (bus == nullptr) return;
    if (action_subscription != 0) g_dbus_connection_signal_unsubscribe(bus, action_subscription);
    if (closed_subscription != 0) g_dbus_connection_signal_unsubscribe(bus, closed_subscription);
    g_object_unref(bus);
  }

  // Listens, once, for clicks on and closing of notifications. The signals
  // are matched on the service's name, so the bus delivers them only from
  // the process that owns it.
  void subscribe(GDBusConnection* connection) {
    // A set `bus` marks the subscriptions as made, so later notifications reuse them and a click
    // is reported once.
    if (bus != nullptr) return;
    bus = G_DBUS_CONNECTION(g_object_ref(connection));
    action_subscription = g_dbus_connection_signal_subscribe(
        bus, kService, kService, "ActionInvoked", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &State::on_action, this,
        nullptr);
    closed_subscription = g_dbus_connection_signal_subscribe(
        bus, kService, kService, "NotificationClosed", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &State::on_closed,
        this, nullptr);
  }

  static void on_action(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                        gpointer data) {
    auto* self = static_cast<State*>(data);
    // g_variant_get requires a value that matches its format string, so a signal of another shape
    // is dropped first.
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) return;
    guint32 id = 0;
    const gchar* action = nullptr;
    // "&s" borrows the string from `params`; it must not be freed or kept after this handler
    // returns.
    g_variant_get(params, "(u&s)", &id, &action);
    // The service announces actions on other programs' notifications too; only an id recorded by
    // on_notify_answer counts.
    if (self->shown.count(id) == 0 || g_strcmp0(action, kDefaultAction) != 0) return;
    try {
      if (self->on_activated) self->on_activated();
    } catch (...) {
    }
  }

  static void on_closed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                        gpointer data) {
    auto* self = static_cast<State*>(data);
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) return;
    guint32 id = 0;
    guint32 reason = 0;
    g_variant_get(params, "(uu)", &id, &reason);
    // Ids that are not ours arrive here as well; erasing an absent id does nothing.
    self->shown.erase(id);
  }
};

namespace {

struct Pending {
  std::weak_ptr<DesktopNotifier::State> state;
  std::string title;
  std::string body;
  std::function<void(host::Status)> done;
};

void on_notify_answer(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the ownership released in on_bus, so the request is freed on either way out.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* raw = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
  GErrorPtr error(raw);
  if (reply == nullptr) {
    pending->done(host::Error{"the notification was not shown: " + error_text(error.get(), "unknown error")});
    return;
  }
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  // If the notifier has gone meanwhile, the id is not recorded, yet `done` still reports success.
  if (auto state = pending->state.lock()) state->shown.insert(id);
  pending->done(host::ok_status());
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* raw = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, &raw));
  GErrorPtr error(raw);
  if (!bus) {
    pending->done(host::Error{"no desktop notification service: " + error_text(error.get(), "no session bus")});
    return;
  }
  auto state = pending->state.lock();
  if (!state) return pending->done(host::Error{"the notification service has stopped"});
  // Subscribing before the Notify call means that a click cannot come ahead of the listener.
  state->subscribe(bus.get());

  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  const std::string open = "Open " + std::string(host::kProductName);
  // Actions form a flat list of pairs, key then label, so these two strings are one action.
  g_variant_builder_add(&actions, "s", kDefaultAction);
  g_variant_builder_add(&actions, "s", open.c_str());
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  const std::string desktop_entry(host::kIdentifier);
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(desktop_entry.c_str()));
  g_variant_builder_add(&hints, "{sv}", "image-data", icon_hint());
  const std::string app(host::kProductName);
  // The 0 asks for a new notification rather than replacing one, and -1 leaves the display time to
  // the service. g_variant_new consumes both builders.
  GVariant* args = g_variant_new("(susssasa{sv}i)", app.c_str(), 0u, "", pending->title.c_str(),
                                 pending->body.c_str(), &actions, &hints, -1);
  // The release hands the request to on_notify_answer, which GIO calls on failure and timeout too.
  g_dbus_connection_call(bus.get(), kService, kPath, kService, "Notify", args, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &on_notify_answer, pending.release());
}

}  // namespace

DesktopNotifier::DesktopNotifier(std::function<void()> on_activated) : state_(std::make_shared<State>()) {
  state_->on_activated = std::move(on_activated);
}

// Drops the lasting reference to State, which ends the subscriptions; requests still under way
// report through their own `done`.
DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::show(const std::string& title, const std::string& body,
                           std::function<void(host::Status)> done) {
  // Texts that are not UTF-8 cannot cross the bus; the call would abort.
  if (!g_utf8_validate(title.data(), static_cast<gssize>(title.size()), nullptr) ||
      !g_utf8_validate(body.data(), static_cast<gssize>(body.size()), nullptr)) {
    // On this path `done` runs before show returns, not later from the main loop.
    return done(host::Error{"the notification text is not valid UTF-8"});
  }
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, &on_bus, new Pending{state_, title, body, std::move(done)});
}

}  // namespace mb::platform::gtk
