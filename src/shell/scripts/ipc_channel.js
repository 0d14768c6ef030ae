// window.ipc: the raw message channel to the shell, present whenever the shell listens on it.
(function () {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers[__PLOMIRA_MESSAGE_HANDLER__];
  if (!channel || window.ipc) return;
  const ipc = Object.freeze({
    postMessage(message) {
      channel.postMessage(String(message));
    },
  });
  Object.defineProperty(window, 'ipc', { value: ipc, enumerable: false, writable: false, configurable: false });
})();
