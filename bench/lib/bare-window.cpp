// A WebKitGTK window left at the engine's defaults, showing one address: the
// yardstick the desktop benches compare the host with. It answers the same
// control lines as the host's test-hook build, so one script drives both:
//   {"id": 1, "op": "eval", "script": "<async function body>"}
// is answered with {"id": 1, "ok": true|false, "value": <result or error text>}.
//   bare-window <url> <profile folder>
#include <stdio.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>
#include <string>

// Set once in main before the loop runs; on_line reads it from here because its watch is
// registered with no user data.
static WebKitWebView* view;

static void answer(gint64 id, bool ok, const nlohmann::json& value) {
  // dump() escapes line breaks inside strings, so each reply stays on one line.
  printf("%s\n", nlohmann::json{{"id", id}, {"ok", ok}, {"value", value}}.dump().c_str());
  // A piped stdout is block-buffered, so without the flush a driver waiting for this reply could
  // hang.
  fflush(stdout);
}

static void answer_error(gint64 id, const char* message) { answer(id, false, message); }

static void evaluated(GObject* source, GAsyncResult* res, gpointer data) {
  // The id itself travels in the pointer value, so there is no allocation to free here.
  const auto id = static_cast<gint64>(GPOINTER_TO_SIZE(data));
  GError* error = NULL;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
  if (!value) {
    answer_error(id, error ? error->message : "the script failed");
    g_clear_error(&error);
    return;
  }
  char* text = jsc_value_to_json(value, 0);
  // A script that returns undefined has no JSON text and is answered as ok with null. The false
  // argument makes parse return a discarded value instead of throwing.
  answer(id, true, text ? nlohmann::json::parse(text, nullptr, false) : nlohmann::json());
  g_free(text);
  g_object_unref(value);
}

static gboolean on_line(GIOChannel* channel, GIOCondition condition, gpointer data) {
  (void)condition;
  (void)data;
  gchar* line = NULL;
  gsize length = 0;
  GIOStatus status = g_io_channel_read_line(channel, &line, &length, NULL, NULL);
  // When the driver closes its end of stdin, the main loop stops and the process ends with it.
  if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
    gtk_main_quit();
    return FALSE;
  }
  if (!line) return TRUE;
  const nlohmann::json request = nlohmann::json::parse(line, nullptr, false);
  g_free(line);
  // Without an integer id no reply could be matched to its request, so the line is dropped
  // silently. The contains checks come first because operator[] on a const object requires the key
  // to exist.
  if (!request.is_object() || !request.contains("id") || !request["id"].is_number_integer()) return TRUE;
  const gint64 id = request["id"].get<gint64>();
  if (!request.contains("script") || !request["script"].is_string()) {
    answer_error(id, "no script");
    return TRUE;
  }
  const std::string body = request["script"].get<std::string>();
  // This returns at once and evaluated replies later, so answers can come out in another order
  // than the requests; the id pairs them up.
  webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, NULL, NULL, NULL, NULL, evaluated,
                                                 GSIZE_TO_POINTER((gsize)id));
  return TRUE;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: bare-window <url> <profile folder>\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", argv[2], "base-cache-directory", argv[2], NULL);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  // web-context can only be given at construction, so the view is built with g_object_new.
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, NULL));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  GIOChannel* in = g_io_channel_unix_new(0);
  // G_IO_HUP also wakes on_line when the pipe is closed, letting it read the end of input and
  // quit.
  g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_line, NULL);
  webkit_web_view_load_uri(view, argv[1]);
  gtk_main();
  return 0;
}
