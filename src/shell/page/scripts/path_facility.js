// The platform's path separator and list delimiter.
Object.defineProperty(window.__PLOMIRA_INTERNALS__, 'path', {
  value: Object.freeze({ sep: '/', delimiter: ':' }),
  enumerable: true,
  writable: false,
  configurable: false,
});
