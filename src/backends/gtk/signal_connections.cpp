#include "backends/gtk/signal_connections.hpp"

#include "backends/gtk/gobject_ptr.hpp"

namespace plomira::backends::gtk {

gulong detail::connect_binding(gpointer instance, const char* signal, GCallback trampoline,
                               std::unique_ptr<SignalBinding> binding, GConnectFlags flags) {
  SignalBinding* bound = binding.release();
  bound->instance = instance;
  // The closure owns the binding: deleted when the closure is finalized, which is after any call
  // still running when the handler is disconnected.
  GClosure* closure = g_cclosure_new(trampoline, bound, [](gpointer data, GClosure*) {
    delete static_cast<SignalBinding*>(data);
  });
  g_closure_add_invalidate_notifier(closure, bound, &SignalConnections::on_invalidated);
  // Held here too, so that a signal name the instance does not know drops the closure (and the
  // binding) instead of leaving it floating.
  g_closure_sink(g_closure_ref(closure));
  const GClosurePtr held(closure);
  bound->id = g_signal_connect_closure(instance, signal, closure, (flags & G_CONNECT_AFTER) != 0);
  if (bound->id != 0 && bound->owner) bound->owner->connected_.insert(bound);
  return bound->id;
}

// Runs when the handler is disconnected or its instance destroyed, at once, even in the middle of
// the handler's own call.
void SignalConnections::on_invalidated(gpointer binding, GClosure*) {
  auto* bound = static_cast<detail::SignalBinding*>(binding);
  if (bound->owner) bound->owner->connected_.erase(bound);
  bound->owner = nullptr;
}

void SignalConnections::disconnect_all() {
  // One at a time: what a disconnected handler's object releases may end other connections, which
  // then leave the set themselves.
  while (!connected_.empty()) {
    detail::SignalBinding* bound = *connected_.begin();
    connected_.erase(connected_.begin());
    bound->owner = nullptr;
    g_signal_handler_disconnect(bound->instance, bound->id);
  }
}

}  // namespace plomira::backends::gtk
