// Runs in the shell's own script world, in the planner's top-level document only: the one place
// from which the shell's message handler can be reached. It hands on the texts the planner's
// window.ipc sends (ipc_channel.js), and nothing else: page scripts of no world but this one can
// touch the handler, and a frame can dispatch no event on this document.
(function () {
  if (window.location.origin !== __PLOMIRA_PLANNER_ORIGIN__) return;
  const channel = window.webkit.messageHandlers[__PLOMIRA_MESSAGE_HANDLER__];
  const limit = Number(__PLOMIRA_MESSAGE_LIMIT__);
  const head = Number(__PLOMIRA_MESSAGE_HEAD__);
  document.addEventListener(__PLOMIRA_IPC_EVENT__, (event) => {
    const text = event.detail;
    if (typeof text !== 'string') return;
    // A text over the size limit is refused: only its start, which holds the key and the reply
    // ids the refusal needs, goes to the shell, so the engine never copies the rest across. Its
    // length counts UTF-16 units, never more than its UTF-8 bytes.
    if (limit > 0 && text.length > limit) {
      channel.postMessage({ [__PLOMIRA_OVER_LIMIT_MEMBER__]: text.slice(0, head) });
    } else {
      channel.postMessage(text);
    }
  });
})();
