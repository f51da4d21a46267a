/* velmo 1.5.0 — mesa: edit in place and sortable tables.
   - data-velmo-edit: click, Enter or F2 swaps the text for a field; Enter or
     leaving the field keeps the text ("velmo:edit-change" with { value }),
     Escape drops it. The element's own text is never edited directly, so
     whatever renders it stays in charge of it.
   - data-velmo-sortable: header cells sort the body rows by date, number or
     text (data-sort), ascending then descending. */
(function () {
  'use strict';
  var V = window.Velmo;
  if (!V || !V.define) return;

  V.define('[data-velmo-edit]', function (el) {
    el.classList.add('velmo-edit-target');
    if (!el.hasAttribute('tabindex')) el.tabIndex = 0;
    if (!el.hasAttribute('role')) el.setAttribute('role', 'button');
    if (!el.hasAttribute('aria-label')) el.setAttribute('aria-label', 'Edit: ' + el.textContent.trim());
    var field = null;

    function start() {
      if (field) return;
      var original = el.textContent.trim();
      field = document.createElement('input');
      field.type = 'text';
      field.className = 'velmo-edit-input';
      field.value = original;
      field.setAttribute('aria-label', 'Edit text');
      var max = el.getAttribute('data-maxlength');
      if (max) field.maxLength = parseInt(max, 10) || 524288;
      field.style.width = Math.max(8, original.length + 2) + 'ch';
      el.hidden = true;
      el.insertAdjacentElement('afterend', field);
      field.focus();
      field.select();
      var done = false;
      function finish(keep) {
        if (done) return;
        done = true;
        var value = field.value.trim();
        field.remove();
        field = null;
        el.hidden = false;
        if (keep && value !== original) V.emit(el, 'edit-change', { value: value });
        if (keep || document.activeElement === document.body) el.focus();
      }
      field.addEventListener('keydown', function (e) {
        if (e.key === 'Enter') { e.preventDefault(); finish(true); }
        else if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); finish(false); }
      });
      field.addEventListener('blur', function () { finish(true); });
    }
    el.addEventListener('click', start);
    el.addEventListener('keydown', function (e) {
      if (e.target === el && (e.key === 'Enter' || e.key === 'F2')) { e.preventDefault(); start(); }
    });
  });

  /** The sort key of a cell text for a column kind. */
  function sortKey(text, kind) {
    var t = String(text).trim();
    if (kind === 'number') {
      var n = parseFloat(t.replace(/[^0-9.+\-eE]/g, ''));
      return isFinite(n) ? n : -Infinity;
    }
    if (kind === 'date') {
      var d = Date.parse(t);
      return isFinite(d) ? d : -Infinity;
    }
    return t.toLocaleLowerCase();
  }
  V.sortKey = sortKey;

  V.define('table[data-velmo-sortable]', function (table) {
    function headers() { return table.tHead ? Array.prototype.slice.call(table.tHead.rows[0] ? table.tHead.rows[0].cells : []) : []; }
    function prepare() {
      headers().forEach(function (th) {
        if (th.hasAttribute('data-sort-ready')) return;
        th.setAttribute('data-sort-ready', '');
        th.tabIndex = 0;
        if (!th.hasAttribute('aria-sort')) th.setAttribute('aria-sort', 'none');
      });
    }
    function sortBy(th) {
      var idx = headers().indexOf(th);
      var body = table.tBodies[0];
      if (idx < 0 || !body) return;
      var kind = th.getAttribute('data-sort') || '';
      var dir = th.getAttribute('aria-sort') === 'ascending' ? 'descending' : 'ascending';
      headers().forEach(function (h) { h.setAttribute('aria-sort', h === th ? dir : 'none'); });
      var rows = Array.prototype.slice.call(body.rows);
      var keyed = rows.map(function (row, i) {
        var cell = row.cells[idx];
        var raw = cell ? (cell.getAttribute('data-sort-value') !== null ? cell.getAttribute('data-sort-value') : cell.textContent) : '';
        return { row: row, key: sortKey(raw, kind), i: i };
      });
      keyed.sort(function (a, b) {
        var c = a.key < b.key ? -1 : a.key > b.key ? 1 : 0;
        return (dir === 'ascending' ? c : -c) || a.i - b.i;
      });
      keyed.forEach(function (k) { body.appendChild(k.row); });
      V.emit(table, 'sort', { column: idx, direction: dir });
    }
    table.addEventListener('click', function (e) {
      var th = e.target instanceof Element ? e.target.closest('thead th') : null;
      if (th && table.contains(th)) sortBy(th);
    });
    table.addEventListener('keydown', function (e) {
      var th = e.target instanceof Element ? e.target.closest('thead th') : null;
      if (th && (e.key === 'Enter' || e.key === ' ')) { e.preventDefault(); sortBy(th); }
    });
    prepare();
    if (table.tHead) new MutationObserver(prepare).observe(table.tHead, { childList: true, subtree: true });
  });
})();
