// The labels of the window and web view this page runs in.
Object.defineProperty(window.__PLOMIRA_INTERNALS__, 'metadata', {
  value: Object.freeze({
    currentWindow: Object.freeze({ label: __PLOMIRA_WINDOW_LABEL__ }),
    currentWebview: Object.freeze({ windowLabel: __PLOMIRA_WINDOW_LABEL__, label: __PLOMIRA_WEBVIEW_LABEL__ }),
  }),
  enumerable: true,
  writable: false,
  configurable: false,
});
