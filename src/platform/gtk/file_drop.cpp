/*
 * Takes file drags over a web view away from the page and reports them through FileDragHooks as
 * enter, over, leave and drop. Only drags that offer a URI list are taken; others fall through to
 * the engine. The first motion asks for the file list and enter is reported when it arrives; later
 * motions report over. Leave is put off to an idle callback because GTK sends it just before a
 * drop, and a drop or new motion cancels it.
 */
#include "platform/gtk/file_drop.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "app/c_callback_guard.hpp"
#include "platform/gtk/gobject_ptr.hpp"

namespace plomira::platform::gtk {
namespace {

struct DragState {
  // Held by address: the hooks given to take_file_drags must outlive the web view.
  const FileDragHooks* hooks = nullptr;
  enum class Waiting { nothing, enter, drop };
  Waiting waiting = Waiting::nothing;  // what the requested file list is for
  // Set once enter has been reported; from then on motions report over, and only then is a leave
  // reported.
  bool entered = false;
  guint pending_leave =
      0;  // GTK sends leave right before drop; leave is reported only if no drop follows

  // Removes a queued leave so report_leave never runs on a freed state.
  ~DragState() {
    if (pending_leave) g_source_remove(pending_leave);
  }
};

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

bool carries_files(GdkDragContext* context) {
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list_atom()) return true;
  }
  return false;
}

// A URI that is not a local file (g_filename_from_uri fails) is skipped, so the list may be
// shorter than the drag's, or empty.
std::vector<std::string> file_paths(GtkSelectionData* selection) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(selection);
  for (gchar** uri = uris; uri && *uri; ++uri) {
    std::unique_ptr<char, GFreeDeleter> path(g_filename_from_uri(*uri, nullptr, nullptr));
    if (path) paths.emplace_back(path.get());
  }
  g_strfreev(uris);
  return paths;
}

void cancel_pending_leave(DragState& state) {
  if (state.pending_leave) g_source_remove(state.pending_leave);
  state.pending_leave = 0;
}

gboolean drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                     DragState* state) {
  // FALSE leaves drags without files to the engine's own handlers.
  if (!carries_files(context)) return FALSE;
  cancel_pending_leave(*state);
  if (state->entered) {
    if (state->hooks->over) state->hooks->over(x, y);
  } else if (state->waiting == DragState::Waiting::nothing) {
    state->waiting = DragState::Waiting::enter;
    gtk_drag_get_data(widget, context, uri_list_atom(), time);
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void report_leave(gpointer data) {
  auto* state = static_cast<DragState*>(data);
  state->pending_leave = 0;
  // A drag that left before its file list arrived was never entered and reports no leave;
  // resetting waiting makes a late data delivery be ignored.
  if (state->entered && state->hooks->leave) state->hooks->leave();
  state->entered = false;
  state->waiting = DragState::Waiting::nothing;
}

void drag_leave(GtkWidget* widget, GdkDragContext* context, guint, DragState* state) {
  if (!carries_files(context)) return;
  // The engine never sees the leave of a file drag.
  g_signal_stop_emission_by_name(widget, "drag-leave");
  cancel_pending_leave(*state);
  // Deferred: if a drop or motion follows before the idle callback runs, it cancels this and no
  // leave is reported.
  state->pending_leave = g_idle_add(
      [](gpointer data) -> gboolean {
        app::guard_c_callback("the end of a file drag", [data] { report_leave(data); });
        return G_SOURCE_REMOVE;
      },
      state);
}

gboolean drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                   DragState* state) {
  if (!carries_files(context)) return FALSE;
  cancel_pending_leave(*state);
  state->waiting = DragState::Waiting::drop;
  // The drop itself is reported when the file list arrives in drag_data_received.
  gtk_drag_get_data(widget, context, uri_list_atom(), time);
  return TRUE;
}

void drag_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                        GtkSelectionData* selection, guint, guint time, DragState* state) {
  // Data this code did not ask for goes on to the engine.
  if (state->waiting == DragState::Waiting::nothing) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  const auto paths = file_paths(selection);
  if (state->waiting == DragState::Waiting::enter) {
    state->waiting = DragState::Waiting::nothing;
    state->entered = true;
    if (state->hooks->enter) state->hooks->enter(paths, x, y);
    return;
  }
  // A drop ends the drag: the next file drag starts over with a new enter.
  state->waiting = DragState::Waiting::nothing;
  state->entered = false;
  if (state->hooks->drop) state->hooks->drop(paths, x, y);
  // Tells the source the drop succeeded and, with FALSE, that it should not delete its data as for
  // a move.
  gtk_drag_finish(context, TRUE, FALSE, time);
}

// The engine's signals: a hook that throws ends as one line on standard error, never in GTK.
gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                        DragState* state) {
  return app::guard_c_callback(
      "a file drag", [&] { return drag_motion(widget, context, x, y, time, state); }, FALSE);
}

void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint time, DragState* state) {
  app::guard_c_callback("a file drag", [&] { drag_leave(widget, context, time, state); });
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                      DragState* state) {
  return app::guard_c_callback(
      "a file drop", [&] { return drag_drop(widget, context, x, y, time, state); }, FALSE);
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                           GtkSelectionData* selection, guint info, guint time, DragState* state) {
  app::guard_c_callback("a file drop", [&] {
    drag_data_received(widget, context, x, y, selection, info, time, state);
  });
}

}  // namespace

void take_file_drags(GtkWidget* web_view, const FileDragHooks& hooks) {
  // Owned by the web view's object data and deleted when the view is finalised.
  auto* state = new DragState{.hooks = &hooks};
  g_object_set_data_full(G_OBJECT(web_view), "plomira-file-drag", state,
                         [](gpointer data) { delete static_cast<DragState*>(data); });
  // Connected before the engine's class handlers run, so returning TRUE or stopping the emission
  // keeps file drags away from the page.
  g_signal_connect(web_view, "drag-motion", G_CALLBACK(on_drag_motion), state);
  g_signal_connect(web_view, "drag-leave", G_CALLBACK(on_drag_leave), state);
  g_signal_connect(web_view, "drag-drop", G_CALLBACK(on_drag_drop), state);
  g_signal_connect(web_view, "drag-data-received", G_CALLBACK(on_drag_data_received), state);
}

}  // namespace plomira::platform::gtk
