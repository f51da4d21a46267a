/* velmo 1.5.0 — extra: the month calendar. Velmo.calendar.draw renders one
   into any element (the date picker reuses it); data-velmo-calendar wrappers
   get one and raise "velmo:calendar-change" with { value: "YYYY-MM-DD" }. */
(function () {
  'use strict';
  var V = window.Velmo;
  if (!V || !V.define) return;

  var MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];
  var DAYS = ['Su', 'Mo', 'Tu', 'We', 'Th', 'Fr', 'Sa'];
  var DAY_NAMES = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];

  function pad(n) { return (n < 10 ? '0' : '') + n; }
  function key(d) { return d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate()); }
  /** Parses "YYYY-MM-DD" as a local date; null when it is not a real day. */
  function parse(text) {
    var m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(text || '').trim());
    if (!m) return null;
    var d = new Date(+m[1], +m[2] - 1, +m[3]);
    return d.getMonth() === +m[2] - 1 && d.getDate() === +m[3] ? d : null;
  }
  function addDays(d, n) { return new Date(d.getFullYear(), d.getMonth(), d.getDate() + n); }

  /**
   * Draws a calendar into `host`. options: value, min, max (YYYY-MM-DD),
   * weekStart (0 Sunday, 1 Monday), onPick(value). Returns { set(value), focus() }.
   */
  function draw(host, options) {
    var selected = parse(options.value);
    var min = parse(options.min);
    var max = parse(options.max);
    var weekStart = options.weekStart === 1 ? 1 : 0;
    var today = new Date();
    var view = selected || (max && max < today ? max : today);
    var focusDay = selected || (max && max < today ? max : today);
    var id = V.uid('velmo-cal');

    host.textContent = '';
    var box = document.createElement('div');
    box.className = 'velmo-cal';
    var head = document.createElement('div');
    head.className = 'velmo-cal-head';
    var prev = navButton('‹', 'Previous month');
    var next = navButton('›', 'Next month');
    var title = document.createElement('div');
    title.className = 'velmo-cal-title';
    title.id = id + '-title';
    title.setAttribute('aria-live', 'polite');
    head.append(prev, title, next);
    var grid = document.createElement('div');
    grid.className = 'velmo-cal-grid';
    grid.setAttribute('role', 'grid');
    grid.setAttribute('aria-labelledby', title.id);
    box.append(head, grid);
    host.appendChild(box);

    function navButton(text, label) {
      var b = document.createElement('button');
      b.type = 'button';
      b.className = 'velmo-cal-nav';
      b.textContent = text;
      b.setAttribute('aria-label', label);
      return b;
    }
    function allowed(d) { return !(min && d < min) && !(max && d > max); }

    function render(focus) {
      title.textContent = MONTHS[view.getMonth()] + ' ' + view.getFullYear();
      grid.textContent = '';
      var headRow = document.createElement('div');
      headRow.setAttribute('role', 'row');
      headRow.style.display = 'contents';
      for (var i = 0; i < 7; i++) {
        var dow = document.createElement('div');
        dow.className = 'velmo-cal-dow';
        dow.setAttribute('role', 'columnheader');
        dow.setAttribute('aria-label', DAY_NAMES[(i + weekStart) % 7]);
        dow.textContent = DAYS[(i + weekStart) % 7];
        headRow.appendChild(dow);
      }
      grid.appendChild(headRow);
      var first = new Date(view.getFullYear(), view.getMonth(), 1);
      var start = addDays(first, -((first.getDay() - weekStart + 7) % 7));
      var row = null;
      for (var n = 0; n < 42; n++) {
        if (n % 7 === 0) {
          row = document.createElement('div');
          row.setAttribute('role', 'row');
          row.style.display = 'contents';
          grid.appendChild(row);
        }
        var d = addDays(start, n);
        var cell = document.createElement('button');
        cell.type = 'button';
        cell.className = 'velmo-cal-day';
        cell.setAttribute('role', 'gridcell');
        cell.textContent = String(d.getDate());
        cell.dataset.value = key(d);
        cell.setAttribute('aria-label', DAY_NAMES[d.getDay()] + ', ' + d.getDate() + ' ' + MONTHS[d.getMonth()] + ' ' + d.getFullYear());
        if (d.getMonth() !== view.getMonth()) cell.classList.add('is-outside');
        if (key(d) === key(today)) cell.classList.add('is-today');
        cell.setAttribute('aria-selected', selected && key(d) === key(selected) ? 'true' : 'false');
        if (!allowed(d)) cell.disabled = true;
        cell.tabIndex = key(d) === key(focusDay) ? 0 : -1;
        row.appendChild(cell);
      }
      if (focus) {
        var f = grid.querySelector('[tabindex="0"]');
        if (f) f.focus();
      }
    }

    function moveFocus(d) {
      focusDay = d;
      if (d.getMonth() !== view.getMonth() || d.getFullYear() !== view.getFullYear()) view = new Date(d.getFullYear(), d.getMonth(), 1);
      render(true);
    }

    prev.addEventListener('click', function () { view = new Date(view.getFullYear(), view.getMonth() - 1, 1); focusDay = view; render(false); });
    next.addEventListener('click', function () { view = new Date(view.getFullYear(), view.getMonth() + 1, 1); focusDay = view; render(false); });
    grid.addEventListener('click', function (e) {
      var cell = e.target instanceof Element ? e.target.closest('.velmo-cal-day') : null;
      if (!cell || cell.disabled) return;
      selected = parse(cell.dataset.value);
      focusDay = selected;
      if (selected.getMonth() !== view.getMonth()) view = new Date(selected.getFullYear(), selected.getMonth(), 1);
      render(true);
      if (options.onPick) options.onPick(key(selected));
    });
    grid.addEventListener('keydown', function (e) {
      var steps = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -7, ArrowDown: 7 };
      if (e.key in steps) { e.preventDefault(); moveFocus(addDays(focusDay, steps[e.key])); }
      else if (e.key === 'PageUp') { e.preventDefault(); moveFocus(new Date(focusDay.getFullYear(), focusDay.getMonth() - 1, Math.min(focusDay.getDate(), 28))); }
      else if (e.key === 'PageDown') { e.preventDefault(); moveFocus(new Date(focusDay.getFullYear(), focusDay.getMonth() + 1, Math.min(focusDay.getDate(), 28))); }
      else if (e.key === 'Home') { e.preventDefault(); moveFocus(addDays(focusDay, -((focusDay.getDay() - weekStart + 7) % 7))); }
      else if (e.key === 'End') { e.preventDefault(); moveFocus(addDays(focusDay, 6 - ((focusDay.getDay() - weekStart + 7) % 7))); }
    });
    render(false);
    return {
      set: function (value) { var d = parse(value); if (d) { selected = d; focusDay = d; view = new Date(d.getFullYear(), d.getMonth(), 1); render(false); } },
      focus: function () { render(true); },
    };
  }

  V.calendar = { draw: draw, parse: parse, key: key };

  V.define('[data-velmo-calendar]', function (wrap) {
    draw(wrap, {
      value: wrap.getAttribute('data-value'),
      min: wrap.getAttribute('data-min'),
      max: wrap.getAttribute('data-max'),
      weekStart: wrap.getAttribute('data-week-start') === '1' ? 1 : 0,
      onPick: function (value) {
        wrap.setAttribute('data-value', value);
        V.emit(wrap, 'calendar-change', { value: value });
      },
    });
  });
})();
