// bare_window URL CA_PEM: the baseline of startup_bench. The least a program can do to show a page
// with WebKitGTK: one 1440x900 window, one web view with the engine's defaults, the page loaded at
// once. The loopback host's certificate is trusted the way the program's test builds trust it: the
// first load fails on it, the certificate is checked against the test authority, allowed for the
// host, and the page is loaded again.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

gboolean on_load_failed_with_tls_errors(WebKitWebView* view, gchar* address,
                                        GTlsCertificate* certificate, GTlsCertificateFlags,
                                        gpointer authority_file) {
  GTlsCertificate* authority =
      g_tls_certificate_new_from_file(static_cast<const char*>(authority_file), nullptr);
  GSocketConnectable* identity = g_network_address_parse_uri(address, 443, nullptr);
  const bool vouched =
      authority && identity && g_tls_certificate_verify(certificate, identity, authority) == 0;
  if (authority) g_object_unref(authority);
  if (identity) g_object_unref(identity);
  if (!vouched) return FALSE;
  GUri* uri = g_uri_parse(address, G_URI_FLAGS_NONE, nullptr);
  if (!uri) return FALSE;
  webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view), certificate,
                                                    g_uri_get_host(uri));
  g_uri_unref(uri);
  webkit_web_view_load_uri(view, address);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 3) return 2;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  GtkWidget* view = webkit_web_view_new();
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_load_failed_with_tls_errors),
                   argv[2]);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
