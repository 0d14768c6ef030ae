// Lets page libraries drop a listener's callback when the page forgets it.
Object.defineProperty(window, '__PLOMIRA_EVENT_LISTENERS__', {
  value: Object.freeze({ unregisterListener: window.__PLOMIRA_INTERNALS__.event.unregisterListener }),
  enumerable: false,
  writable: false,
  configurable: false,
});
