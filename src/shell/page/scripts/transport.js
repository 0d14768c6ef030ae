// Carries a command message to the shell: a POST to the command scheme, or, once that failed
// (a content policy may block the scheme), a text through window.ipc.postMessage.
//
// Only the planner's own documents get this script with the per-run key. Every other page gets it
// without one (key null): its calls are refused here, in the page, with the text the shell gives a
// page of another origin, and the key never enters its realm.
(function () {
  const internals = window.__PLOMIRA_INTERNALS__;
  const key = __PLOMIRA_BRIDGE_KEY__;
  const plannerOrigin = __PLOMIRA_PLANNER_ORIGIN__;
  const endpoint = __PLOMIRA_COMMAND_SCHEME__ + '://localhost/';
  let schemeBlocked = false;

  if (key === null || window.location.origin !== plannerOrigin) {
    Object.defineProperty(internals, 'postMessage', {
      value: function postMessage(message) {
        const text = 'Command ' + message.cmd + ' not allowed by ACL';
        setTimeout(() => internals.runCallback(message.error, text), 0);
      },
      enumerable: false,
      writable: false,
      configurable: false,
    });
    return;
  }

  function isRaw(payload) {
    return payload instanceof ArrayBuffer || ArrayBuffer.isView(payload) || Array.isArray(payload);
  }
  function toBytes(payload) {
    if (payload instanceof ArrayBuffer) return new Uint8Array(payload);
    if (ArrayBuffer.isView(payload)) {
      return new Uint8Array(payload.buffer, payload.byteOffset, payload.byteLength);
    }
    return Uint8Array.from(payload);
  }

  function sendThroughChannel(message) {
    const raw = isRaw(message.payload);
    const options = Object.assign({}, message.options, { customSchemeBlocked: true, raw: raw });
    // The key and the reply ids first, in this order: the shell reads them before it parses.
    window.ipc.postMessage(
      JSON.stringify({
        key: key,
        callback: message.callback,
        error: message.error,
        cmd: message.cmd,
        options: options,
        payload: raw ? Array.from(toBytes(message.payload)) : message.payload,
      }),
    );
  }

  function sendThroughScheme(message) {
    const raw = isRaw(message.payload);
    fetch(endpoint + encodeURIComponent(message.cmd), {
      method: 'POST',
      body: raw ? toBytes(message.payload) : JSON.stringify(message.payload === undefined ? {} : message.payload),
      headers: {
        'Content-Type': raw ? 'application/octet-stream' : 'application/json',
        'Plomira-Callback': String(message.callback),
        'Plomira-Error': String(message.error),
        'Plomira-Invoke-Key': key,
      },
    }).then(
      (response) => {
        const id = response.ok ? message.callback : message.error;
        const type = response.headers.get('Content-Type') || '';
        const body = type.includes('application/json')
          ? response.json()
          : type.startsWith('text/')
            ? response.text()
            : response.arrayBuffer();
        return body.then((data) => internals.runCallback(id, data));
      },
      (reason) => {
        if (!schemeBlocked) {
          console.warn('Command scheme request failed, using window.ipc from now on:', reason);
        }
        schemeBlocked = true;
        sendThroughChannel(message);
      },
    );
  }

  Object.defineProperty(internals, 'postMessage', {
    value: function postMessage(message) {
      if (schemeBlocked) sendThroughChannel(message);
      else sendThroughScheme(message);
    },
    enumerable: false,
    writable: false,
    configurable: false,
  });
})();
