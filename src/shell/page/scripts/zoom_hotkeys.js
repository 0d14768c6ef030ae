// Keyboard and wheel zoom: Control (Command on a Mac) with -, = or +, 0, or the wheel.
(function () {
  const invoke = window.__PLOMIRA_INTERNALS__.invoke;
  const step = 0.2;
  let zoom = 1;

  function apply(level) {
    zoom = Math.min(10, Math.max(0.2, level));
    invoke('plugin:webview|set_webview_zoom', { value: zoom }).catch(() => {});
  }

  window.addEventListener('keydown', (event) => {
    if (!(event.ctrlKey || event.metaKey)) return;
    if (event.key === '-') apply(zoom - step);
    else if (event.key === '=' || event.key === '+') apply(zoom + step);
    else if (event.key === '0') apply(1);
    else return;
    event.preventDefault();
  });

  window.addEventListener(
    'wheel',
    (event) => {
      if (!event.ctrlKey) return;
      event.preventDefault();
      apply(event.deltaY < 0 ? zoom + step : zoom - step);
    },
    { passive: false },
  );
})();
