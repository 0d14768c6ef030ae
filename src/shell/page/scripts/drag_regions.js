// Drag regions: presses on elements marked data-plomira-drag-region move the window, a double
// press toggles its maximised state.
(function () {
  const attribute = 'data-plomira-drag-region';
  const clickableTags = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY']);
  const clickableRoles = new Set(['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option']);
  const invoke = window.__PLOMIRA_INTERNALS__.invoke;
  let doublePress = null;

  function isClickable(element) {
    if (clickableTags.has(element.tagName)) return true;
    const editable = element.getAttribute('contenteditable');
    if (editable !== null && editable !== 'false') return true;
    const tabindex = element.getAttribute('tabindex');
    if (tabindex !== null && tabindex !== '-1') return true;
    const role = element.getAttribute('role');
    return role !== null && clickableRoles.has(role);
  }

  function inDragRegion(event) {
    const path = event.composedPath();
    for (let i = 0; i < path.length; i++) {
      const element = path[i];
      if (!(element instanceof Element)) break;
      const value = element.getAttribute(attribute);
      if (value === null) {
        if (isClickable(element)) return false;
        continue;
      }
      if (value === 'false') return false;
      if (value === 'deep') return true;
      if (value === '' || value === 'true') return i === 0;
    }
    return false;
  }

  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return;
    if (!inDragRegion(event)) return;
    if (event.detail === 2) {
      doublePress = { x: event.clientX, y: event.clientY };
      return;
    }
    event.preventDefault();
    event.stopImmediatePropagation();
    invoke('plugin:window|start_dragging').catch(() => {});
  });

  document.addEventListener('mouseup', (event) => {
    const pressed = doublePress;
    doublePress = null;
    if (event.button !== 0 || pressed === null) return;
    if (pressed.x !== event.clientX || pressed.y !== event.clientY || !inDragRegion(event)) return;
    invoke('plugin:window|internal_toggle_maximize').catch(() => {});
  });
})();
