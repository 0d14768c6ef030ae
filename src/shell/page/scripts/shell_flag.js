// Tells the page it runs inside the desktop shell, and makes room for the bridge object.
Object.defineProperty(window, '__PLOMIRA_DESKTOP__', {
  value: true,
  enumerable: false,
  writable: false,
  configurable: false,
});
if (typeof window.__PLOMIRA_INTERNALS__ !== 'object' || window.__PLOMIRA_INTERNALS__ === null) {
  Object.defineProperty(window, '__PLOMIRA_INTERNALS__', {
    value: {},
    enumerable: false,
    writable: false,
    configurable: false,
  });
}
