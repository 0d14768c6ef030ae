// Carries a command message to the shell: a POST to the command scheme, or, once that failed
// (a content policy may block the scheme), a text through window.ipc.postMessage.
(function () {
  const internals = window.__PLOMIRA_INTERNALS__;
  const key = __PLOMIRA_BRIDGE_KEY__;
  const endpoint = __PLOMIRA_COMMAND_SCHEME__ + '://localhost/';
  let schemeBlocked = false;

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
    window.ipc.postMessage(
      JSON.stringify({
        cmd: message.cmd,
        callback: message.callback,
        error: message.error,
        options: options,
        payload: raw ? Array.from(toBytes(message.payload)) : message.payload,
        key: key,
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
