// A room's history: its changes newest first, the three volumes over a night drawn by the page
// itself, and for admins a way back to the moment of a change. Every text is inserted as text.

import { api, choiceName, confirmAction, el, live, localName, note, reason, scenes, session, settingName, slowMs, t, unitPath, units, words }
  from '/app.js';

const kinds = ['person', 'schedule', 'cap', 'scene', 'mqtt', 'head-office', 'enforcement', 'panel', 'key'];
const pageSize = 50;

// The room's history view, in place of what main shows; returns what the page keeps as its view.
export function showHistory(main, key) {
  const unit = units.get(key);
  const heading = el('h2', { tabindex: -1 }, words(t.historyOf, { room: unit.name }));
  const changes = timeline(key, unit);
  const back = () => el('p', {}, el('a', { href: '#/unit/' + encodeURIComponent(key) }, words(t.backToRoom, { room: unit.name })));
  main.replaceChildren(el('div', { id: 'history' }, back(), heading, nightPlot(key, unit), changes, back()));
  heading.focus();
  return { key, update: changes.newer };
}

// The wall-clock time the service gives, as a person reads it: "12-13 22:50:10".
function shortTime(iso) {
  return (iso ?? '').slice(5, 19).replace('T', ' ');
}

function fullTime(iso) {
  return (iso ?? '').slice(0, 19).replace('T', ' ');
}

// A moment a millisecond after the change, in the same offset: the room as the change left it.
function justAfter(iso) {
  const offset = iso.match(/([+-])(\d\d):?(\d\d)$/);
  const minutes = offset ? (offset[1] === '-' ? -1 : 1) * (Number(offset[2]) * 60 + Number(offset[3])) : 0;
  const wall = new Date(Date.parse(iso) + 1 + minutes * 60000).toISOString().slice(0, 23);
  return wall + (offset ? offset[0] : 'Z');
}

function sceneName(name) {
  return localName(scenes.find(scene => scene.name === name) ?? { name });
}

// Who or what made a change, in the page's language.
function actorWords(row) {
  switch (row.kind) {
  case 'person': return row.role ? words(t.byPerson, { name: row.actor, role: t.roles[row.role] ?? row.role }) : row.actor;
  case 'scene': return words(t.byScene, { name: sceneName(row.cause ?? row.actor) });
  case 'schedule': return row.cause ? words(t.bySchedule, { name: sceneName(row.cause) }) : t.actorKinds.schedule;
  case 'cap': return words(t.byCap, { name: row.cause ?? row.actor });
  case 'head-office': return words(t.byHeadOffice, { name: row.actor });
  case 'key': return words(t.byKey, { name: row.actor });
  default: return t.actorKinds[row.kind] ?? row.actor;
  }
}

// A setting's value as the room's controls word it.
function valueText(setting, raw) {
  if (raw === undefined || raw === null) return t.unknownValue;
  if (setting === 'mute') return raw === 1 ? t.on : t.off;
  const known = live.find(s => s.name === setting);
  const choice = known && known.kind !== 'volume' ? known.values.find(c => c.value === raw) : null;
  return choice ? choiceName(choice.shown) : String(raw);
}

function rowKey(row) {
  return [row.time, row.setting, row.new, row.actor].join('|');
}

function timeline(key, unit) {
  const part = el('section', { 'aria-labelledby': 'changes-heading' }, el('h3', { id: 'changes-heading' }, t.changes));
  const filter = el('select', { id: 'history-actor' }, el('option', { value: '' }, t.anyone),
    kinds.map(kind => el('option', { value: kind }, t.actorKinds[kind])));
  const list = el('ol', { class: 'history' });
  const older = el('button', { type: 'button', hidden: true }, t.older);
  const message = note();
  const restoring = note();
  let before = 0;
  let asking = 0;  // the latest question: a filter changed meanwhile makes older answers moot
  const seen = new Set();
  const ask = extra => api('GET', unitPath(key) + '/history?' +
    new URLSearchParams({ limit: pageSize, ...(filter.value ? { actor: filter.value } : {}), ...extra }).toString());
  const entries = rows => rows.filter(row => !seen.has(rowKey(row))).map(row => {
    seen.add(rowKey(row));
    return entry(row, key, unit, restoring);
  });
  const load = async more => {
    const mine = ++asking;
    const result = await ask(more ? { before } : {});
    if (mine !== asking) return;
    if (result.status !== 200) return message.say(() => reason(result));
    if (!more) {
      seen.clear();
      list.replaceChildren();
    }
    list.append(...entries(result.body.changes));
    before = result.body.before ?? 0;
    older.hidden = !before;
    message.say(() => list.children.length ? '' : t.noChanges);
  };
  // A change made meanwhile goes on top; what is shown and focused stays where it is.
  part.newer = async () => {
    const newest = list.querySelector('time');
    if (!newest) return load(false);
    const mine = asking;
    const result = await ask({ since: newest.getAttribute('datetime') });
    if (result.status === 200 && mine === asking) list.prepend(...entries(result.body.changes));
    message.say(() => list.children.length ? '' : t.noChanges);
  };
  filter.addEventListener('change', () => load(false));
  older.addEventListener('click', () => load(true));
  // What a restore answered is said again in another language; the list's own words are drawn anew.
  part.append(el('label', { for: 'history-actor' }, t.changedBy), filter, restoring, el('div', {}, list, message, older));
  load(false);
  return part;
}

function entry(row, key, unit, restoring) {
  const item = el('li', {}, el('div', {},
    el('div', { class: 'when' }, el('time', { datetime: row.time }, shortTime(row.time)), ' · ', actorWords(row)),
    el('div', {}, words(t.difference, { setting: settingName(row.setting), first: valueText(row.setting, row.old),
                                        second: valueText(row.setting, row.new) }))));
  // Back to a moment is done at the venue, by its admins.
  if (session.role === 'admin' && !session.chain) {
    const button = el('button', { type: 'button', class: 'moment', 'aria-label': words(t.backToMomentAt, { time: fullTime(row.time) }) },
      t.backToMoment);
    button.addEventListener('click', () => backTo(row, key, unit, restoring, button));
    item.append(button);
  }
  return item;
}

async function backTo(row, key, unit, restoring, button) {
  const time = fullTime(row.time);
  if (!await confirmAction(words(t.confirmMoment, { room: unit.name, time }), words(t.confirmRestoreButton, { room: unit.name })))
    return;
  button.setAttribute('aria-busy', 'true');
  restoring.say(() => t.restoringMoment, true);
  const result = await api('POST', unitPath(key) + '/restore?' + new URLSearchParams({ time: justAfter(row.time) }).toString(),
    undefined, undefined, slowMs);
  button.removeAttribute('aria-busy');
  if (result.status !== 200) return restoring.say(() => reason(result));
  const sent = result.body.sent ?? [];
  restoring.say(() => sent.length ? words(t.momentRestored, { time, settings: sent.map(settingName).join(t.listSeparator) })
    : t.nothingDiffered, true);
}

// The night most recently begun: this evening from 18:00 on, else yesterday's.
function lastEvening() {
  const now = new Date();
  if (now.getHours() < 18) now.setDate(now.getDate() - 1);
  return [now.getFullYear(), now.getMonth() + 1, now.getDate()].map(n => String(n).padStart(2, '0')).join('-');
}

function nightPlot(key, unit) {
  const part = el('section', { 'aria-labelledby': 'night-heading' }, el('h3', { id: 'night-heading' }, t.night));
  const day = el('input', { type: 'date', id: 'night-date', value: lastEvening(), required: true });
  const figure = el('figure', { class: 'night' });
  const message = note();
  const draw = async () => {
    if (!day.value) return;
    const night = await nightOf(key, unit, day.value);
    if (!night) return message.say(() => t.codes.other);
    message.say(() => '');
    figure.replaceChildren(plot(night), el('figcaption', {}, summary(night)));
  };
  day.addEventListener('change', draw);
  part.append(el('label', { for: 'night-date' }, t.nightOf), day, message, figure);
  draw();
  return part;
}

// Wall-clock milliseconds of a time the service gives: the night is the venue's own.
function wallMs(iso) {
  return Date.parse(iso.slice(0, 19) + 'Z');
}

const nightHours = 12;

// Each volume's steps over the night, the caps' windows, the scenes recalled.
async function nightOf(key, unit, date) {
  const start = Date.parse(date + 'T18:00:00Z');
  const end = start + nightHours * 3600000;
  const wall = ms => new Date(ms).toISOString().slice(0, 19);
  const span = { since: wall(start), until: wall(end) };
  const volumes = live.filter(setting => setting.kind === 'volume').map(setting => setting.name);
  const asked = volumes.map(name => api('GET', unitPath(key) + '/history?' +
    new URLSearchParams({ setting: name, limit: 1000, ...span }).toString()));
  const caps = api('GET', unitPath(key) + '/caps?' + new URLSearchParams(span).toString());
  const answers = await Promise.all(asked);
  if (answers.some(answer => answer.status !== 200)) return null;
  const series = await Promise.all(volumes.map(async (name, index) => {
    const rows = answers[index].body.changes.slice().reverse();
    const steps = rows.map(row => [wallMs(row.time) - start, row.new]);
    return { name, steps, first: rows.length ? rows[0].old ?? rows[0].new : await valueBefore(key, unit, name, span.since) };
  }));
  const capped = await caps;
  const windows = capped.status === 200 ? capped.body.caps.map(cap => ({ ...cap, from: wallMs(cap.from) - start, to: wallMs(cap.until) - start })) : [];
  return { start, end: end - start, series, caps: windows, scenes: sceneMarks(answers.flatMap(answer => answer.body.changes), start) };
}

// A volume nothing changed over the night held what it was last set to, or what it holds now.
async function valueBefore(key, unit, name, since) {
  const result = await api('GET', unitPath(key) + '/history?' + new URLSearchParams({ setting: name, until: since, limit: 1 }).toString());
  const last = result.status === 200 ? result.body.changes[0] : null;
  return last ? last.new : unit.live[name];
}

// A scene's fade is many rows: one mark where it began.
function sceneMarks(rows, start) {
  const marks = [];
  const recalled = rows.filter(row => row.cause && (row.kind === 'scene' || row.kind === 'schedule'))
    .map(row => ({ name: row.cause, at: wallMs(row.time) - start })).sort((a, b) => a.at - b.at);
  for (const mark of recalled) {
    const previous = marks[marks.length - 1];
    if (!previous || previous.name !== mark.name || mark.at - previous.at > 5 * 60000) marks.push(mark);
  }
  return marks;
}

const box = { width: 340, height: 200, left: 26, right: 6, top: 16, bottom: 20 };

function svg(tag, attributes = {}, ...children) {
  const node = document.createElementNS('http://www.w3.org/2000/svg', tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, String(value));
  for (const child of children.flat(Infinity)) node.append(child instanceof Node ? child : document.createTextNode(String(child)));
  return node;
}

function plot(night) {
  const top = Math.max(80, ...night.series.flatMap(s => [s.first ?? 0, ...s.steps.map(([, value]) => value)]));
  const x = ms => box.left + (box.width - box.left - box.right) * Math.min(Math.max(ms, 0), night.end) / night.end;
  const y = value => box.top + (box.height - box.top - box.bottom) * (1 - value / top);
  const clock = ms => new Date(night.start + ms).toISOString().slice(11, 16);
  const hours = Array.from({ length: nightHours / 2 + 1 }, (unused, i) => i * 2 * 3600000);
  return svg('svg', { viewBox: `0 0 ${box.width} ${box.height}`, role: 'img', 'aria-labelledby': 'night-summary', class: 'plot' },
    night.caps.map(cap => svg('rect', { x: x(cap.from), y: box.top, width: x(cap.to) - x(cap.from),
                                        height: y(0) - box.top, class: 'capped' })),
    [0, 20, 40, 60, 80].filter(v => v <= top).map(v => [
      svg('line', { x1: box.left, x2: box.width - box.right, y1: y(v), y2: y(v), class: 'grid' }),
      svg('text', { x: box.left - 4, y: y(v) + 4, 'text-anchor': 'end' }, v)]),
    // The last hour's label ends at the edge rather than past it.
    hours.map(at => svg('text', { x: x(at), y: box.height - 6, 'text-anchor': at === night.end ? 'end' : 'middle' }, clock(at))),
    night.scenes.map(mark => [
      svg('line', { x1: x(mark.at), x2: x(mark.at), y1: box.top - 4, y2: y(0), class: 'scene' }),
      svg('text', { x: x(mark.at) + 2, y: box.top - 5 }, sceneName(mark.name))]),
    // Told apart by their dashes too, not by colour alone.
    night.series.map((s, i) => svg('path', { d: stepPath(s, x, y, night.end), class: 'volume v' + i })));
}

function stepPath(series, x, y, end) {
  let value = series.first ?? 0;
  let d = `M${x(0)},${y(value)}`;
  for (const [at, next] of series.steps) {
    d += `H${x(at)}V${y(next)}`;
    value = next;
  }
  return d + `H${x(end)}`;
}

// What the drawing shows, in words: the legend for the eye, the text for a screen reader.
function summary(night) {
  const clock = ms => new Date(night.start + ms).toISOString().slice(11, 16);
  const date = ms => new Date(night.start + ms).toISOString().slice(5, 16).replace('T', ' ');
  const lines = night.series.map((s, i) => {
    const values = [s.first, ...s.steps.map(([, value]) => value)].filter(v => v !== undefined && v !== null);
    return el('li', {}, el('span', { class: 'swatch v' + i }),
      words(t.volumeSummary, { name: settingName(s.name), first: s.first ?? t.unknownValue, highest: values.length ? Math.max(...values) : t.unknownValue,
                               last: values.length ? values[values.length - 1] : t.unknownValue, count: s.steps.length }));
  });
  const caps = night.caps.map(cap => el('li', {}, el('span', { class: 'swatch capped' }),
    words(t.capSummary, { name: localName(cap), from: clock(cap.from), to: clock(cap.to) })));
  const marks = night.scenes.map(mark => el('li', {}, el('span', { class: 'swatch scene' }),
    words(t.sceneSummary, { name: sceneName(mark.name), time: clock(mark.at) })));
  return [el('p', { id: 'night-summary' }, words(t.plotLabel, { from: date(0), to: date(night.end) })),
    el('ul', { class: 'legend' }, lines, caps, marks)];
}

// Each room's changes since the last digest, by name; empty where the service does not count them.
export async function changeCounts() {
  const result = await api('GET', '/history/counts');
  return new Map(result.status === 200 ? Object.entries(result.body.rooms ?? {}) : []);
}

export function changeCountTag(count) {
  // Short enough to keep a card's badges on one line of a phone; its title says the whole.
  return count > 0 ? el('span', { class: 'tag', title: words(t.changesSinceDigest, { count }) }, words(t.changesShort, { count })) : null;
}
