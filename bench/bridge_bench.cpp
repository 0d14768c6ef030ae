// Sequential command round trips from a page: the shell's invoke (command scheme, and window.ipc
// when a content policy blocks the scheme) against a bare WebKitGTK script-message round trip in
// the same web view. Run under a display: `xvfb-run -a build/bench/bridge_bench [rounds]`.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "backends/gtk/main_thread.hpp"
#include "backends/gtk/window_shell_glue.hpp"
#include "config/permission_authority.hpp"
#include "shell/page/schemes.hpp"
#include "shell/window/window_shell.hpp"

namespace {

using namespace plomira;

// The page's query picks what it times: the plain load times the bare message, then invoke, then
// the bare message again; the "csp" load times only invoke. timeIt makes 50 untimed calls, then
// returns calls per second, so 2000 rounds in 0.5 s gives 4000. Each run posts its results as one
// JSON object to benchDone.
constexpr const char* kPage = R"html(<!doctype html><html><body><script>
const rounds = ROUNDS;
const B = window.__PLOMIRA_INTERNALS__;
async function timeIt(call) {
  for (let i = 0; i < 50; i++) await call();  // warm-up
  const start = performance.now();
  for (let i = 0; i < rounds; i++) await call();
  return rounds / ((performance.now() - start) / 1000);
}
let echoResolve = null;
window.__benchEcho = (n) => { const r = echoResolve; echoResolve = null; r(n); };
function bare() {
  return new Promise((resolve) => { echoResolve = resolve; window.webkit.messageHandlers.benchEcho.postMessage('ping'); });
}
async function run() {
  const result = {};
  if (location.search.includes('csp')) {
    result.invoke_ipc = await timeIt(() => B.invoke('plugin:app|name'));
  } else {
    result.bare = await timeIt(bare);
    result.invoke_scheme = await timeIt(() => B.invoke('plugin:app|name'));
    result.bare_again = await timeIt(bare);
  }
  window.webkit.messageHandlers.benchDone.postMessage(JSON.stringify(result));
}
setTimeout(run, 200);
</script></body></html>)html";

// State shared by every callback through the pointer they are registered with, so it must outlive
// gtk_main. results gathers the keys of both page reports.
struct Bench {
  backends::gtk::WindowHooks hooks;
  WebKitWebView* view = nullptr;
  std::string page;
  nlohmann::json results = nlohmann::json::object();
};

// Every asset URI gets the same page, whatever its path.
void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  auto& bench = *static_cast<Bench*>(data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  GBytes* bytes = g_bytes_new(bench.page.data(), bench.page.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(bench.page.size()));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_content_type(response, "text/html");
  // "csp" anywhere in the URI adds a policy that still lets the page's inline script run but keeps
  // fetches to the page's own scheme. This is what sends invoke to window.ipc on the second load.
  if (uri.find("csp") != std::string::npos) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy",
                                "default-src 'self' 'unsafe-inline'");
    webkit_uri_scheme_response_set_http_headers(response, headers);
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// Command requests go to the hook that glue.attach filled in, so attach must run before the first
// page loads.
void serve_command(WebKitURISchemeRequest* request, gpointer data) {
  static_cast<Bench*>(data)->hooks.command_scheme(request);
}

// The bare round trip is a script message into this process and a script evaluation back, which
// resolves the page's pending promise through __benchEcho.
void on_echo(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
  auto& bench = *static_cast<Bench*>(data);
  static const char* reply = "window.__benchEcho(1)";
  webkit_web_view_evaluate_javascript(bench.view, reply, -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

// The first report lacks invoke_ipc, so the page is loaded again with "csp". The second report has
// it and ends the loop. A report that is not valid JSON makes parse throw.
void on_done(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto& bench = *static_cast<Bench*>(data);
  gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  bench.results.update(nlohmann::json::parse(text));
  g_free(text);
  if (!bench.results.contains("invoke_ipc")) {
    webkit_web_view_load_uri(bench.view, "plomira-asset://localhost/bench?csp");
    return;
  }
  gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  // This thread runs the loop, as the program's event loop claims it.
  const backends::gtk::MainThreadClaim main_thread;
  // A non-numeric argument makes atoi return 0.
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
  auto authority = config::built_in_permission_authority();
  if (!authority) return 1;

  Bench bench;
  bench.page = kPage;
  // Swaps the six-letter placeholder for the count, so 2000 turns the line into "const rounds =
  // 2000;".
  bench.page.replace(bench.page.find("ROUNDS"), 6, std::to_string(rounds));
  backends::gtk::WindowShellGlue glue;
  // The frontend location matches the URL loaded below, so the bench page is the document that
  // receives the bridge key.
  shell::WindowShell shell({.bridge_key = "bench-key-0123456789",
                            .authority = **authority,
                            // The bench page is the planner: only its documents get the key.
                            .frontend_location = "plomira-asset://localhost/bench",
                            .window_label = "main",
                            .app = {"Plomira", "0.1.4", "example.plomira.planner", "app"},
                            .process_name = "Plomira",
                            .about = {},
                            .identifier = "example.plomira.planner",
                            .executable_dir = {}},
                           {.web_views = glue,
                            .windows = glue.windows(),
                            .image_decoder = nullptr,
                            .theme = ports::Theme::light,
                            .loop = nullptr});
  // Fills bench.hooks, which web_view_created, window_created and serve_command use afterwards.
  glue.attach(shell, bench.hooks);

  // An ephemeral context keeps no website data, so each run starts cold and the same.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  const std::string asset(shell::kAssetScheme), command(shell::kCommandScheme);
  webkit_web_context_register_uri_scheme(context, asset.c_str(), serve_asset, &bench, nullptr);
  webkit_web_context_register_uri_scheme(context, command.c_str(), serve_command, &bench, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Both schemes are marked secure and CORS-enabled, so the page's script can make requests from
  // the asset scheme to the command scheme.
  for (const std::string& scheme : {asset, command}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  bench.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  // Each handler name is connected through the signal's detail and then registered, which exposes
  // it as window.webkit.messageHandlers.<name> to the page.
  g_signal_connect(content, "script-message-received::benchEcho", G_CALLBACK(on_echo), &bench);
  g_signal_connect(content, "script-message-received::benchDone", G_CALLBACK(on_done), &bench);
  webkit_user_content_manager_register_script_message_handler(content, "benchEcho");
  webkit_user_content_manager_register_script_message_handler(content, "benchDone");
  // The view is handed to the shell's hooks before any load, so its first document is already
  // served by the shell.
  bench.hooks.web_view_created(bench.view);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(bench.view));
  bench.hooks.window_created(GTK_WINDOW(window), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(bench.view, "plomira-asset://localhost/bench");
  gtk_main();

  // The baseline averages the bare runs before and after the scheme run, so drift during the run
  // weighs on both sides: 9000 and 11000 give 10000.
  const double bare =
      (bench.results["bare"].get<double>() + bench.results["bare_again"].get<double>()) / 2;
  const double scheme = bench.results["invoke_scheme"];
  const double ipc = bench.results["invoke_ipc"];
  std::printf("sequential round trips per second, %d rounds each\n", rounds);
  std::printf("  bare script message (baseline)   %10.0f /s\n", bare);
  // A ratio below 1 means invoke is slower than the bare message: 6000 against 10000 prints 0.60.
  std::printf("  invoke over the command scheme   %10.0f /s   ratio %.2f of baseline\n", scheme,
              scheme / bare);
  std::printf("  invoke over window.ipc           %10.0f /s   ratio %.2f of baseline\n", ipc,
              ipc / bare);
  return 0;
}
