// The security pattern the shell runs under, read-only for the page.
(function () {
  function deepFreeze(value) {
    if (value === null || typeof value !== 'object' || Object.isFrozen(value)) return value;
    for (const member of Object.values(value)) deepFreeze(member);
    return Object.freeze(value);
  }
  Object.defineProperty(window.__PLOMIRA_INTERNALS__, 'pattern', {
    value: deepFreeze({ pattern: 'plain' }),
    enumerable: true,
    writable: false,
    configurable: false,
  });
})();
