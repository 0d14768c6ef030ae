// window.ipc: the raw message channel to the shell. The shell's message handler lives in a script
// world of its own that only the planner's top-level document joins (ipc_relay.js); this page's
// texts go there as events on its own document, which no frame of another origin can reach.
(function () {
  if (window.ipc) return;
  const target = document;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const Message = CustomEvent;
  const ipc = Object.freeze({
    postMessage(message) {
      dispatch.call(target, new Message(__PLOMIRA_IPC_EVENT__, { detail: String(message) }));
    },
  });
  Object.defineProperty(window, 'ipc', { value: ipc, enumerable: false, writable: false, configurable: false });
})();
