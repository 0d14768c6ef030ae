// window.alert and window.confirm go to the shell's native dialogs; confirm answers with a promise.
(function () {
  const invoke = window.__PLOMIRA_INTERNALS__.invoke;
  window.alert = function alert(message) {
    invoke('plugin:dialog|message', { message: String(message) }).catch(() => {});
  };
  window.confirm = function confirm(message) {
    return invoke('plugin:dialog|confirm', { message: String(message) });
  };
})();
