// The style and the script of the report page, inline, so that the page
// needs nothing but itself; its Content-Security-Policy allows these two by
// their hashes and nothing else. The script reads the records and the
// workflows from the page's two JSON blocks and puts every text in with
// textContent, never as markup.
#include "ReportPage.h"

namespace wqimhost {

const char kReportStyle[] = R"(
body { font: 14px/1.4 system-ui, sans-serif; margin: 0 1.5em 2em; color: #1c1c1c; background: #fff; }
h1 { font-size: 1.5em; margin: .8em 0 .2em; }
h2 { font-size: 1.15em; margin: 1.4em 0 .4em; }
h3 { font-size: 1em; margin: 1.2em 0 .3em; }
.files { color: #555; margin: 0; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; vertical-align: top; padding: 2px 6px; border-bottom: 1px solid #e4e4e4; }
th { background: #f4f4f4; position: sticky; top: 0; }
td.number, th.number { text-align: right; }
#timeline td.span { width: 28%; }
.track { position: relative; height: 10px; background: #f0f0f0; }
.bar { position: absolute; top: 0; height: 10px; min-width: 2px; background: #5b7fb8; }
.exit-ok { color: #1d6b2c; font-weight: 600; }
.exit-failed { color: #a11d1d; font-weight: 600; }
.exit-none { color: #777; }
.records td.message { white-space: pre-wrap; word-break: break-word; font-family: ui-monospace, monospace; font-size: 13px; }
.records td.time { white-space: nowrap; font-family: ui-monospace, monospace; font-size: 13px; }
.lvl { font-weight: 600; }
.lvl-TRACE .lvl { color: #888; } .lvl-DEBUG .lvl { color: #4c6a8a; } .lvl-INFO .lvl { color: #1d5fa3; }
.lvl-WARN .lvl { color: #9a6400; } .lvl-ERROR .lvl { color: #b81d1d; } .lvl-FATAL .lvl { color: #fff; background: #8a0f0f; }
tr.lvl-WARN { background: #fff8e6; } tr.lvl-ERROR { background: #fdecec; } tr.lvl-FATAL { background: #f9d9d9; }
tr.kind-banner td.message { font-weight: 600; color: #333; }
tr.kind-header { background: #eef3f8; }
tr.kind-header td.message::before { content: "environment "; color: #556; font-family: system-ui, sans-serif; font-style: italic; }
tr.kind-loose { color: #666; font-style: italic; }
tr.target { outline: 2px solid #d08b00; }
.summary { margin-top: .3em; padding: .3em .6em; border-left: 3px solid #777; background: #f6f6f6; font-family: system-ui, sans-serif; white-space: normal; }
.summary ul { margin: .2em 0; padding-left: 1.2em; }
.summary li { white-space: pre-wrap; font-family: ui-monospace, monospace; }
.filters { display: flex; flex-wrap: wrap; gap: .4em 1.2em; align-items: center; margin-bottom: .6em; }
.filters label { white-space: nowrap; }
.pager { display: flex; gap: 1em; align-items: center; margin: .4em 0; }
#legend span { margin-right: 1em; }
#legend i { display: inline-block; width: .8em; height: .8em; margin-right: .3em; }
canvas { width: 100%; max-width: 1000px; height: 160px; border: 1px solid #e4e4e4; }
)";

const char kReportScript[] = R"(
'use strict';
(function () {
  var NAMES = {10: 'TRACE', 20: 'DEBUG', 30: 'INFO', 40: 'WARN', 50: 'ERROR', 60: 'FATAL'};
  var LEVELS = [10, 20, 30, 40, 50, 60];
  var COLOURS = ['#bbbbbb', '#8aa4c0', '#5b8fd0', '#e0a020', '#d04040', '#7a0f0f'];
  var KINDS = ['plain', 'banner', 'banner', 'version', 'exit', 'header', 'loose'];
  var PAGE = 500;
  var meta, records, strings, workflows = {}, shown = [], state = {};

  function byId(id) { return document.getElementById(id); }
  function el(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined && text !== null) e.textContent = String(text);
    return e;
  }
  function cell(row, text, cls) { var td = el('td', cls, text); row.appendChild(td); return td; }
  function levelName(level) { return NAMES[level] || 'ALL'; }
  // Times are the log's own: local times without an offset, shown so.
  function time(ms) {
    if (ms === null || ms === undefined) return '';
    var d = new Date(ms);
    return isNaN(d.getTime()) ? '' : d.toISOString().slice(0, 23).replace('T', ' ');
  }
  function span(ms) {
    if (ms === null || ms === undefined) return '';
    if (ms < 1000) return ms + ' ms';
    var s = Math.round(ms / 1000), h = Math.floor(s / 3600), m = Math.floor(s % 3600 / 60);
    return (h ? h + 'h ' : '') + (h || m ? m + 'm ' : '') + (s % 60) + 's';
  }

  function readHash() {
    var read = {};
    location.hash.replace(/^#/, '').split('&').forEach(function (part) {
      var at = part.indexOf('=');
      if (at <= 0) return;
      try { read[decodeURIComponent(part.slice(0, at))] = decodeURIComponent(part.slice(at + 1)); } catch (e) {}
    });
    return read;
  }
  function go(changes) {
    var next = {};
    Object.keys(state).forEach(function (k) { next[k] = state[k]; });
    Object.keys(changes).forEach(function (k) { next[k] = changes[k]; });
    if (!('page' in changes)) delete next.page;
    if (!('record' in changes)) delete next.record;
    var parts = [];
    Object.keys(next).forEach(function (k) {
      if (next[k] !== '' && next[k] !== undefined && next[k] !== null)
        parts.push(encodeURIComponent(k) + '=' + encodeURIComponent(next[k]));
    });
    location.hash = parts.join('&');
  }

  function timeline() {
    var body = byId('timeline-body');
    var first = null, last = null;
    meta.workflows.forEach(function (w) {
      if (w.start !== null && (first === null || w.start < first)) first = w.start;
      if (w.end !== null && (last === null || w.end > last)) last = w.end;
    });
    var whole = last !== null && first !== null && last > first ? last - first : 1;
    meta.workflows.forEach(function (w) {
      workflows[w.number] = w;
      var row = el('tr');
      row.dataset.workflow = w.number;
      row.dataset.exitCode = w.exitCode === null ? 'none' : w.exitCode;
      var link = el('a', null, w.number);
      link.href = '#workflow=' + w.number;
      cell(row, '').appendChild(link);
      cell(row, w.process);
      cell(row, w.version);
      cell(row, time(w.start) + (w.started ? '' : ' (started before)'));
      cell(row, time(w.end) + (w.ended ? '' : ' (no end)'));
      cell(row, w.start !== null && w.end !== null ? span(w.end - w.start) : '', 'number');
      cell(row, w.exitCode === null ? 'none' : w.exitCode,
           w.exitCode === null ? 'exit-none number' : w.exitCode === 0 ? 'exit-ok number' : 'exit-failed number');
      cell(row, w.fatalErrors, 'number');
      cell(row, w.errors, 'number');
      cell(row, w.warnings, 'number');
      cell(row, w.records, 'number');
      var errorCell = cell(row, '');
      if (w.firstError !== null) {
        var jump = el('a', 'first-error', 'first error');
        jump.href = '#workflow=' + w.number + '&record=' + w.firstError;
        errorCell.appendChild(jump);
      }
      var track = el('div', 'track'), bar = el('div', 'bar');
      if (w.start !== null && first !== null) {
        bar.style.left = (100 * (w.start - first) / whole) + '%';
        bar.style.width = (100 * ((w.end || w.start) - w.start) / whole) + '%';
      }
      track.appendChild(bar);
      cell(row, '', 'span').appendChild(track);
      body.appendChild(row);
    });
  }

  function chart() {
    var canvas = byId('chart'), minutes = meta.minutes;
    var legend = byId('legend');
    LEVELS.forEach(function (level, i) {
      var item = el('span', null, levelName(level)), swatch = el('i');
      swatch.style.background = COLOURS[i];
      item.insertBefore(swatch, item.firstChild);
      legend.appendChild(item);
    });
    if (!minutes.length || !canvas.getContext) return;
    var context = canvas.getContext('2d');
    var from = minutes[0][0], to = minutes[minutes.length - 1][0];
    var columns = Math.min(canvas.width, to - from + 1);
    var per = (to - from + 1) / columns, sums = [], top = 1;
    for (var c = 0; c < columns; c++) sums.push([0, 0, 0, 0, 0, 0]);
    minutes.forEach(function (m) {
      var column = Math.min(columns - 1, Math.floor((m[0] - from) / per)), total = 0;
      for (var i = 0; i < 6; i++) { sums[column][i] += m[i + 1]; total += sums[column][i]; }
      if (total > top) top = total;
    });
    var width = canvas.width / columns, height = canvas.height;
    sums.forEach(function (counts, column) {
      var y = height;
      counts.forEach(function (count, i) {
        var h = height * count / top;
        context.fillStyle = COLOURS[i];
        context.fillRect(column * width, y - h, Math.max(1, width - (width > 3 ? 1 : 0)), h);
        y -= h;
      });
    });
    byId('chart-range').textContent = time(from * 60000) + ' to ' + time(to * 60000 + 59999) +
        ', at most ' + top + ' records in ' + (per > 1 ? Math.round(per) + ' minutes' : 'a minute');
  }

  function options(select, values) {
    var all = el('option', null, 'all');
    all.value = '';
    select.appendChild(all);
    values.forEach(function (value) {
      var option = el('option', null, value);
      option.value = value;
      select.appendChild(option);
    });
  }
  function distinct(column) {
    var seen = {}, list = [];
    records.forEach(function (r) {
      var text = strings[r[column]];
      if (r[8] !== 6 && !seen.hasOwnProperty(text)) { seen[text] = true; list.push(text); }
    });
    return list.sort();
  }
  function filters() {
    var levels = byId('levels');
    LEVELS.forEach(function (level) {
      var label = el('label'), box = el('input');
      box.type = 'checkbox';
      box.value = levelName(level);
      box.className = 'level';
      label.appendChild(box);
      label.appendChild(document.createTextNode(' ' + levelName(level)));
      levels.appendChild(label);
      box.addEventListener('change', function () {
        var chosen = [];
        document.querySelectorAll('input.level').forEach(function (b) { if (b.checked) chosen.push(b.value); });
        go({level: chosen.length === LEVELS.length ? '' : chosen.join(',')});
      });
    });
    options(byId('workflow'), meta.workflows.map(function (w) { return String(w.number); }));
    options(byId('process'), distinct(2));
    options(byId('module'), distinct(4));
    options(byId('component'), distinct(5));
    ['workflow', 'process', 'module', 'component'].forEach(function (name) {
      byId(name).addEventListener('change', function () { var c = {}; c[name] = byId(name).value; go(c); });
    });
    var waiting = null;
    byId('q').addEventListener('input', function () {
      clearTimeout(waiting);
      waiting = setTimeout(function () { go({q: byId('q').value}); }, 250);
    });
    byId('prev').addEventListener('click', function () { go({page: current - 1}); });
    byId('next').addEventListener('click', function () { go({page: current + 1}); });
  }
  function showControls() {
    var levels = state.level ? state.level.split(',') : null;
    document.querySelectorAll('input.level').forEach(function (b) { b.checked = !levels || levels.indexOf(b.value) >= 0; });
    ['workflow', 'process', 'module', 'component'].forEach(function (name) { byId(name).value = state[name] || ''; });
    if (document.activeElement !== byId('q')) byId('q').value = state.q || '';
  }

  // The records that pass, each workflow's together, in the log's order.
  function select() {
    var levels = state.level ? state.level.split(',') : null;
    var q = (state.q || '').toLowerCase(), workflow = state.workflow ? Number(state.workflow) : null;
    var groups = {}, numbers = [];
    for (var i = 0; i < records.length; i++) {
      var r = records[i];
      if (levels && levels.indexOf(levelName(r[1])) < 0) continue;
      if (state.process && strings[r[2]] !== state.process) continue;
      if (state.module && strings[r[4]] !== state.module) continue;
      if (state.component && strings[r[5]] !== state.component) continue;
      if (workflow !== null && r[7] !== workflow) continue;
      if (q && r[6].toLowerCase().indexOf(q) < 0) continue;
      if (!groups[r[7]]) { groups[r[7]] = []; numbers.push(r[7]); }
      groups[r[7]].push(i);
    }
    numbers.sort(function (a, b) { return (a || Infinity) - (b || Infinity); });
    shown = [];
    numbers.forEach(function (n) { shown = shown.concat(groups[n]); });
  }

  function summary(parts) {
    var box = el('div', 'summary', 'Summary: ' + parts[0] + ' fatal error(s), ' + parts[1] + ' error(s), ' +
                 parts[2] + ' warning(s)');
    var list = el('ul');
    parts[3].forEach(function (entry) {
      var item = el('li', 'lvl-' + entry[0]);
      item.appendChild(el('span', 'lvl', entry[0]));
      item.appendChild(document.createTextNode(': ' + entry[1]));
      list.appendChild(item);
    });
    if (parts[3].length) box.appendChild(list);
    return box;
  }
  function row(index, r, target) {
    var tr = el('tr', 'lvl-' + levelName(r[1]) + ' kind-' + KINDS[r[8]] + (target ? ' target' : ''));
    tr.dataset.record = index;
    tr.id = 'record-' + index;
    tr.title = meta.files[r[9]] + ':' + r[10];
    cell(tr, time(r[0]), 'time');
    cell(tr, r[8] === 6 ? '' : levelName(r[1]), 'lvl');
    cell(tr, strings[r[2]]);
    cell(tr, strings[r[3]]);
    cell(tr, strings[r[4]]);
    cell(tr, strings[r[5]]);
    var message = r[6];
    if (r[11]) message = message.split('\n')[0];
    var td = cell(tr, message, 'message');
    if (r[11]) td.appendChild(summary(r[11]));
    return tr;
  }
  function section(box, number) {
    var part = el('section', 'workflow');
    part.dataset.workflow = number;
    var w = workflows[number];
    part.appendChild(el('h3', null, w ? 'Workflow ' + number + ', process ' + w.process + ', exit code ' +
                        (w.exitCode === null ? 'none' : w.exitCode) : 'Text outside any record'));
    var table = el('table', 'records'), head = el('tr');
    ['time', 'level', 'process', 'thread', 'module', 'component', 'message'].forEach(function (name) {
      head.appendChild(el('th', null, name));
    });
    var thead = el('thead'), tbody = el('tbody');
    thead.appendChild(head);
    table.appendChild(thead);
    table.appendChild(tbody);
    part.appendChild(table);
    box.appendChild(part);
    return tbody;
  }
  var current = 1;
  function render() {
    var box = byId('records');
    box.textContent = '';
    var pages = Math.max(1, Math.ceil(shown.length / PAGE));
    var page = Math.min(Math.max(1, Number(state.page) || 1), pages);
    var target = state.record !== undefined ? Number(state.record) : null;
    if (target !== null) {
      var at = shown.indexOf(target);
      if (at >= 0) page = Math.floor(at / PAGE) + 1;
    }
    current = page;
    byId('count').textContent = shown.length + ' of ' + records.length + ' records' +
        (pages > 1 ? ', page ' + page + ' of ' + pages : '');
    byId('prev').disabled = page <= 1;
    byId('next').disabled = page >= pages;
    var tbody = null, number = null;
    for (var n = (page - 1) * PAGE; n < Math.min(shown.length, page * PAGE); n++) {
      var r = records[shown[n]];
      if (tbody === null || r[7] !== number) { number = r[7]; tbody = section(box, number); }
      tbody.appendChild(row(shown[n], r, shown[n] === target));
    }
    var marked = target !== null ? byId('record-' + target) : null;
    if (marked) marked.scrollIntoView({block: 'center'});
  }

  function update() { state = readHash(); showControls(); select(); render(); }

  document.addEventListener('DOMContentLoaded', function () {
    meta = JSON.parse(byId('meta').textContent);
    records = JSON.parse(byId('records-data').textContent);
    strings = meta.strings;
    byId('files').textContent = meta.files.join(', ') + ' (' + records.length + ' records, ' +
        meta.workflows.length + ' workflows; times as the log holds them, the local time of the machine that wrote it)';
    timeline();
    chart();
    filters();
    window.addEventListener('hashchange', update);
    update();
  });
})();
)";

} // namespace wqimhost
