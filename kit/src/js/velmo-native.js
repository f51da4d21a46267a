/* velmo 1.5.0 — native: pickers laid over plain text inputs. The input stays
   the source of truth: a pick is written into it as typing would, then the
   wrapper raises "velmo:datepicker-change" / "velmo:timepicker-change". */
(function () {
  'use strict';
  var V = window.Velmo;
  if (!V || !V.define) return;

  /** A toggle button and a popover next to `input`; closes on Escape and outside clicks. */
  var ICONS = {
    calendar: '<svg viewBox="0 0 24 24" aria-hidden="true"><rect x="3" y="5" width="18" height="16" rx="2"/><path d="M3 10h18M8 3v4M16 3v4"/></svg>',
    clock: '<svg viewBox="0 0 24 24" aria-hidden="true"><circle cx="12" cy="12" r="9"/><path d="M12 7v5l3 2"/></svg>',
  };

  function popover(wrap, input, icon, label, fill) {
    var button = document.createElement('button');
    button.type = 'button';
    button.className = 'velmo-picker-toggle';
    button.innerHTML = ICONS[icon];
    button.setAttribute('aria-label', label);
    button.setAttribute('aria-haspopup', 'dialog');
    button.setAttribute('aria-expanded', 'false');
    var pop = document.createElement('div');
    pop.className = 'velmo-popover';
    pop.hidden = true;
    pop.id = V.uid('velmo-pop');
    button.setAttribute('aria-controls', pop.id);
    wrap.append(button, pop);

    function open() {
      if (!pop.hidden) return;
      pop.hidden = false;
      button.setAttribute('aria-expanded', 'true');
      fill(pop);
      document.addEventListener('pointerdown', outside, true);
    }
    function close(refocus) {
      if (pop.hidden) return;
      pop.hidden = true;
      button.setAttribute('aria-expanded', 'false');
      document.removeEventListener('pointerdown', outside, true);
      if (refocus) input.focus();
    }
    function outside(e) { if (!wrap.contains(e.target)) close(false); }
    button.addEventListener('click', function () { if (pop.hidden) open(); else close(true); });
    input.addEventListener('keydown', function (e) { if (e.key === 'ArrowDown' && e.altKey) { e.preventDefault(); open(); } });
    wrap.addEventListener('keydown', function (e) { if (e.key === 'Escape' && !pop.hidden) { e.stopPropagation(); close(true); } });
    V.onRemoved(wrap, function () { document.removeEventListener('pointerdown', outside, true); });
    return { close: close };
  }

  V.define('[data-velmo-datepicker]', function (wrap) {
    var input = wrap.querySelector('input');
    if (!input || !V.calendar) return;
    var ctl = popover(wrap, input, 'calendar', 'Choose a date', function (pop) {
      var cal = V.calendar.draw(pop, {
        value: input.value.trim(),
        min: wrap.getAttribute('data-min'),
        max: wrap.getAttribute('data-max'),
        weekStart: wrap.getAttribute('data-week-start') === '0' ? 0 : 1,
        onPick: function (value) {
          V.setInputValue(input, value);
          V.emit(wrap, 'datepicker-change', { value: value });
          ctl.close(true);
        },
      });
      cal.focus();
    });
  });

  function pad(n) { return (n < 10 ? '0' : '') + n; }

  V.define('[data-velmo-timepicker]', function (wrap) {
    var input = wrap.querySelector('input');
    if (!input) return;
    var ctl = popover(wrap, input, 'clock', 'Choose a time', function (pop) {
      var step = Math.max(1, Math.min(720, parseInt(wrap.getAttribute('data-step') || '5', 10) || 5));
      var list = document.createElement('ul');
      list.className = 'velmo-time-list';
      list.setAttribute('role', 'listbox');
      list.setAttribute('aria-label', 'Times');
      list.tabIndex = 0;
      var current = input.value.trim();
      var active = 0;
      for (var m = 0; m < 24 * 60; m += step) {
        var li = document.createElement('li');
        li.className = 'velmo-time-option';
        li.setAttribute('role', 'option');
        li.id = V.uid('velmo-time');
        li.textContent = pad(Math.floor(m / 60)) + ':' + pad(m % 60);
        if (li.textContent === current) { li.setAttribute('aria-selected', 'true'); active = list.children.length; }
        list.appendChild(li);
      }
      if (!current) {
        var now = new Date();
        active = Math.min(list.children.length - 1, Math.floor((now.getHours() * 60 + now.getMinutes()) / step));
      }
      pop.textContent = '';
      pop.appendChild(list);
      function mark(i) {
        var opts = list.children;
        active = Math.max(0, Math.min(opts.length - 1, i));
        for (var k = 0; k < opts.length; k++) opts[k].classList.toggle('is-focused', k === active);
        list.setAttribute('aria-activedescendant', opts[active].id);
        opts[active].scrollIntoView({ block: 'nearest' });
      }
      function pick(li) {
        V.setInputValue(input, li.textContent);
        V.emit(wrap, 'timepicker-change', { value: li.textContent });
        ctl.close(true);
      }
      list.addEventListener('click', function (e) {
        var li = e.target instanceof Element ? e.target.closest('.velmo-time-option') : null;
        if (li) pick(li);
      });
      list.addEventListener('keydown', function (e) {
        if (e.key === 'ArrowDown') { e.preventDefault(); mark(active + 1); }
        else if (e.key === 'ArrowUp') { e.preventDefault(); mark(active - 1); }
        else if (e.key === 'Home') { e.preventDefault(); mark(0); }
        else if (e.key === 'End') { e.preventDefault(); mark(list.children.length - 1); }
        else if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); pick(list.children[active]); }
      });
      mark(active);
      list.focus();
    });
  });
})();
