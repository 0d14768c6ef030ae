/*
 * Intercepts file drags on a web view so the shell handles them instead of the engine. One
 * FileDrag per web view, stored as object data and deleted with it, listens to the four GTK drag
 * signals for drags that offer text/uri-list. On the first motion it fetches the URI list once to
 * report enter with file paths; later motions are reported as over. On drop it fetches the list
 * again, reports drop and finishes the drag. Leave waits for an idle callback, which a following
 * motion or drop cancels.
 */
#include "backends/gtk/file_drop.hpp"

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "backends/gtk/gobject_ptr.hpp"
#include "backends/gtk/main_thread.hpp"
#include "backends/gtk/signal_connections.hpp"
#include "base/c_callback_guard.hpp"

namespace plomira::backends::gtk {
namespace {

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

bool carries_files(GdkDragContext* context) {
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list_atom()) return true;
  }
  return false;
}

std::vector<std::string> file_paths(GtkSelectionData* selection) {
  std::vector<std::string> paths;
  const GStrvPtr uris(gtk_selection_data_get_uris(selection));
  // uris is null when the selection holds no URI list, and the loop then yields no paths.
  for (gchar** uri = uris.get(); uri && *uri; ++uri) {
    const GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
    // URIs that are not local file URIs give null and are skipped, so paths may be shorter than
    // the URI list.
    if (path) paths.emplace_back(path.get());
  }
  return paths;
}

// One web view's file drags; the web view owns it.
class FileDrag {
 public:
  explicit FileDrag(const FileDragHooks& hooks) : hooks_(hooks) {}
  ~FileDrag() { cancel_pending_leave(); }
  FileDrag(const FileDrag&) = delete;
  FileDrag& operator=(const FileDrag&) = delete;

  // Connected before the engine's class handlers run, so returning TRUE or stopping the emission
  // keeps file drags away from the page. A hook that throws ends as one line on standard error,
  // never in GTK.
  void connect_signals(GtkWidget* web_view) {
    connect_for_life<&FileDrag::on_drag_motion>(web_view, "drag-motion", *this, "a file drag");
    connect_for_life<&FileDrag::on_drag_leave>(web_view, "drag-leave", *this, "a file drag");
    connect_for_life<&FileDrag::on_drag_drop>(web_view, "drag-drop", *this, "a file drop");
    connect_for_life<&FileDrag::on_drag_data_received>(web_view, "drag-data-received", *this,
                                                       "a file drop");
  }

 private:
  enum class Waiting { nothing, enter, drop };

  gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time) {
    // Returning FALSE leaves drags without a URI list to the engine.
    if (!carries_files(context)) return FALSE;
    cancel_pending_leave();
    // Until the enter list has arrived, motions only renew the copy status and report nothing.
    if (entered_) {
      if (hooks_.over) hooks_.over(x, y);
    } else if (waiting_ == Waiting::nothing) {
      waiting_ = Waiting::enter;
      // The list arrives in on_drag_data_received, which reads waiting_ to tell an enter from a
      // drop.
      gtk_drag_get_data(widget, context, uri_list_atom(), time);
    }
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
  }

  // GTK sends leave right before drop; leave is reported only if no drop follows.
  void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint /*time*/) {
    if (!carries_files(context)) return;
    // Stopped so the engine's handler never sees this leave either.
    g_signal_stop_emission_by_name(widget, "drag-leave");
    cancel_pending_leave();
    // The idle source's id is kept so that a following motion, a drop or the destructor can remove
    // it before it runs.
    pending_leave_ = g_idle_add(
        [](gpointer self) -> gboolean {
          base::guard_c_callback("the end of a file drag",
                                 [self] { static_cast<FileDrag*>(self)->report_leave(); });
          return G_SOURCE_REMOVE;
        },
        this);
  }

  gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint /*x*/, gint /*y*/,
                        guint time) {
    if (!carries_files(context)) return FALSE;
    cancel_pending_leave();
    // Overrides a pending enter fetch: whichever list arrives next is treated as the drop.
    waiting_ = Waiting::drop;
    gtk_drag_get_data(widget, context, uri_list_atom(), time);
    return TRUE;
  }

  void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                             GtkSelectionData* selection, guint /*info*/, guint time) {
    // Data this object did not request is left to the engine's handler.
    if (waiting_ == Waiting::nothing) return;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    const auto paths = file_paths(selection);
    if (waiting_ == Waiting::enter) {
      waiting_ = Waiting::nothing;
      entered_ = true;
      if (hooks_.enter) hooks_.enter(paths, x, y);
      return;
    }
    waiting_ = Waiting::nothing;
    // After a drop the drag is over, so the next motion starts with a fresh enter.
    entered_ = false;
    if (hooks_.drop) hooks_.drop(paths, x, y);
    // Reports success and asks the source not to delete the files.
    gtk_drag_finish(context, TRUE, FALSE, time);
  }

  void report_leave() {
    // Cleared first because GLib removes the source once the callback returns G_SOURCE_REMOVE.
    pending_leave_ = 0;
    // Leave is reported only after enter. A drag that leaves before its list arrives stays silent,
    // and because waiting_ is reset, a list that arrives late is ignored.
    if (entered_ && hooks_.leave) hooks_.leave();
    entered_ = false;
    waiting_ = Waiting::nothing;
  }

  void cancel_pending_leave() {
    if (pending_leave_) g_source_remove(pending_leave_);
    pending_leave_ = 0;
  }

  const FileDragHooks& hooks_;
  Waiting waiting_ = Waiting::nothing;  // what the requested file list is for
  bool entered_ = false;
  // Id of the idle source that will report leave, or 0 when none is pending.
  guint pending_leave_ = 0;
};

}  // namespace

void take_file_drags(GtkWidget* web_view, const FileDragHooks& hooks) {
  assert_main_thread();
  auto* drag = new FileDrag(hooks);
  // The web view owns the FileDrag: the destroy notify deletes it when the data is replaced or the
  // object is finalized, and the destructor removes any pending leave.
  g_object_set_data_full(G_OBJECT(web_view), "plomira-file-drag", drag,
                         [](gpointer data) { delete static_cast<FileDrag*>(data); });
  drag->connect_signals(web_view);
}

}  // namespace plomira::backends::gtk
