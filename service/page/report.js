// The admin's report of how the rooms were used: a chart of each room's hours in use per day,
// drawn here as SVG, and a table of every figure, in the page's language.

const svgNs = 'http://www.w3.org/2000/svg';
const columns = ['hoursInUse', 'sessions', 'minutesOffline', 'capInterventions', 'scenesRecalled'];

function svg(tag, attributes = {}, ...children) {
  const node = document.createElementNS(svgNs, tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, String(value));
  for (const child of children) node.append(child instanceof Node ? child : document.createTextNode(String(child)));
  return node;
}

// A day as the table and chart show it: month and day, the year being the report's.
function shortDay(day) {
  return day.slice(5);
}

// A whole number of hours above the longest day, so that the bars keep their scale.
function ceiling(days) {
  return Math.max(1, Math.ceil(Math.max(...days.map(d => d.hoursInUse))));
}

function chart(page, room) {
  const { t, words } = page;
  const days = room.days;
  const most = ceiling(days);
  const step = 40;
  const height = 100;
  const top = 14;
  const width = 28 + step * days.length;
  // Labels every few days, so that a month's do not run into each other.
  const every = Math.ceil(days.length / 10);
  const bars = days.map((d, i) => {
    const tall = (d.hoursInUse / most) * height;
    const x = 28 + i * step;
    return svg('g', {},
      svg('rect', { x: x + 3, y: top + height - tall, width: step - 6, height: tall, class: 'bar' },
        svg('title', {}, words(t.report.bar, { day: shortDay(d.day), hours: d.hoursInUse }))),
      i % every === 0 ? svg('text', { x: x + step / 2, y: top + height + 14, 'text-anchor': 'middle' }, shortDay(d.day)) : '');
  });
  return svg('svg', { viewBox: `0 0 ${width} ${top + height + 20}`, role: 'img', class: 'chart',
                      'aria-label': words(t.report.chart, { room: room.room, most: Math.max(...days.map(d => d.hoursInUse)) }) },
    svg('line', { x1: 26, y1: top, x2: 26, y2: top + height, class: 'axis' }),
    svg('line', { x1: 26, y1: top + height, x2: width, y2: top + height, class: 'axis' }),
    svg('text', { x: 22, y: top + 4, 'text-anchor': 'end' }, most),
    svg('text', { x: 22, y: top + height, 'text-anchor': 'end' }, 0),
    ...bars);
}

function changesText(page, changes) {
  const kinds = Object.entries(changes).filter(([, count]) => count > 0);
  const total = kinds.reduce((sum, [, count]) => sum + count, 0);
  if (!kinds.length) return '0';
  return total + ' (' + kinds.map(([kind, count]) => (page.t.report.kinds[kind] ?? kind) + ' ' + count).join(', ') + ')';
}

function table(page, room, id) {
  const { t, el } = page;
  const head = el('tr', {}, el('th', { scope: 'col' }, t.report.day),
    ...columns.map(name => el('th', { scope: 'col' }, t.report[name])), el('th', { scope: 'col' }, t.report.changes));
  const rows = room.days.map(d => el('tr', {}, el('th', { scope: 'row' }, shortDay(d.day)),
    ...columns.map(name => el('td', {}, d[name])), el('td', {}, changesText(page, d.changes))));
  // Wider than a phone: it scrolls on its own, and can be reached with the keyboard to do so.
  return el('div', { class: 'table-scroll', tabindex: 0, role: 'region', 'aria-labelledby': id },
    el('table', { class: 'report' }, el('thead', {}, head), el('tbody', {}, rows)));
}

function roomSection(page, room, index) {
  const id = 'report-room-' + index;
  return page.el('section', { 'aria-labelledby': id }, page.el('h3', { id }, room.room), chart(page, room), table(page, room, id));
}

// page: { t, words, el, api, reason, main }, as the page is now.
export function showReport(page, asked = {}) {
  const { t, el } = page;
  const from = el('input', { type: 'date', id: 'report-from', value: asked.from });
  const to = el('input', { type: 'date', id: 'report-to', value: asked.to });
  const message = el('p', { class: 'note', role: 'status' });
  const rooms = el('div', { id: 'report-rooms' });
  const heading = el('h2', { tabindex: -1 }, t.report.title);
  const load = async () => {
    const query = new URLSearchParams();
    if (from.value) query.set('from', from.value);
    if (to.value) query.set('to', to.value);
    const result = await page.api('GET', '/report?' + query.toString());
    if (result.status !== 200) {
      message.textContent = page.reason(result);
      return;
    }
    message.textContent = '';
    from.value = result.body.from;
    to.value = result.body.to;
    rooms.replaceChildren(...result.body.rooms.map((room, index) => roomSection(page, room, index)));
  };
  const form = el('form', { class: 'row' },
    el('label', { for: 'report-from' }, t.report.from), from,
    el('label', { for: 'report-to' }, t.report.to), to,
    el('button', { type: 'submit' }, t.report.show));
  form.addEventListener('submit', event => {
    event.preventDefault();
    load();
  });
  page.main.replaceChildren(el('p', {}, el('a', { href: '#/' }, t.backToAll)), heading, form, message, rooms);
  heading.focus();
  load();
  // A switch of language draws the view again with the same days.
  return () => ({ from: from.value, to: to.value });
}
