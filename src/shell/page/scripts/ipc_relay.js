// Runs in the shell's own script world, in the planner's top-level document only: the one place
// from which the shell's message handler can be reached. It hands on the texts the planner's
// window.ipc sends (ipc_channel.js), and nothing else: page scripts of no world but this one can
// touch the handler, and a frame can dispatch no event on this document.
(function () {
  if (window.location.origin !== __PLOMIRA_PLANNER_ORIGIN__) return;
  const channel = window.webkit.messageHandlers[__PLOMIRA_MESSAGE_HANDLER__];
  document.addEventListener(__PLOMIRA_IPC_EVENT__, (event) => {
    if (typeof event.detail === 'string') channel.postMessage(event.detail);
  });
})();
