// Under the plain pattern every command message goes straight to the transport.
Object.defineProperty(window.__PLOMIRA_INTERNALS__, 'ipc', {
  value: function ipc(message) {
    window.__PLOMIRA_INTERNALS__.postMessage(message);
  },
  enumerable: false,
  writable: false,
  configurable: false,
});
