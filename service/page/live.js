// The service's event stream, read through fetch so that a refusal can be told from a lost
// service. The service's keep-alive is the heartbeat: a few seconds without a word and the
// service is taken as lost, whether its process hangs or the network drops silently.

const silenceMs = 3000;
let clockOffset = null;  // the service's clock less this machine's, from its keep-alives

// A moment ms from now on the service's clock; null until the service has told its time.
export function serviceTimeIn(ms) {
  return clockOffset === null ? null : Date.now() + clockOffset + ms;
}

// Calls handlers.open() once the stream is accepted, handlers.event(name, data) for each
// event, handlers.refused(code) when the service turns it away, handlers.lost() when it
// ends or falls silent. Returns what closes it.
export function openStream(url, handlers) {
  const control = new AbortController();
  let heard = Date.now();
  let over = false;
  let ticked = Date.now();
  const watch = setInterval(() => {
    // A page that did not run meanwhile (busy, or hidden and slowed down) heard nothing
    // either: that while is not the service's silence.
    const now = Date.now();
    if (now - ticked > 1000) heard += now - ticked;
    ticked = now;
    if (now - heard > silenceMs) end(handlers.lost);
  }, 250);
  function end(then) {
    if (over) return;
    over = true;
    clearInterval(watch);
    control.abort();
    if (then) then();
  }
  read(url, control.signal, handlers, () => { heard = Date.now(); })
    .then(code => end(code ? () => handlers.refused(code) : handlers.lost), () => end(handlers.lost));
  return () => end(null);
}

// Resolves with the refusal's code, or with nothing when the stream ends.
async function read(url, signal, handlers, alive) {
  const response = await fetch(url, { credentials: 'same-origin', cache: 'no-store', signal });
  if (!response.ok) {
    const body = await response.json().catch(() => ({}));
    return body.code || 'other';
  }
  handlers.open();
  const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
  let buffer = '';
  for (;;) {
    const { value, done } = await reader.read();
    if (done) return null;
    alive();
    buffer += value;
    for (let at = buffer.indexOf('\n\n'); at >= 0; at = buffer.indexOf('\n\n')) {
      dispatch(buffer.slice(0, at), handlers);
      buffer = buffer.slice(at + 2);
    }
  }
}

function dispatch(block, handlers) {
  let name = 'message';
  let data = '';
  for (const line of block.split('\n')) {
    if (line.startsWith('event: ')) name = line.slice(7);
    else if (line.startsWith('data: ')) data += line.slice(6);
  }
  if (!data) return;
  const parsed = JSON.parse(data);
  if (name === 'alive') clockOffset = parsed.now - Date.now();
  else handlers.event(name, parsed);
}
