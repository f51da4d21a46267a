/* velmo 1.5.0 — pro: the colour picker. Swatches from data-swatches write
   into the wrapped colour input (raising its input and change events) and the
   wrapper raises "velmo:color-change" with { value }. */
(function () {
  'use strict';
  var V = window.Velmo;
  if (!V || !V.define) return;

  function norm(c) {
    var m = /^#?([0-9a-f]{6})$/i.exec(String(c || '').trim());
    return m ? '#' + m[1].toLowerCase() : null;
  }

  V.define('[data-velmo-color]', function (wrap) {
    var input = wrap.querySelector('input[type="color"]');
    if (!input) return;
    var swatches = (wrap.getAttribute('data-swatches') || '').split(',').map(norm).filter(Boolean);
    var group = document.createElement('div');
    group.className = 'velmo-color-swatches';
    group.setAttribute('role', 'radiogroup');
    group.setAttribute('aria-label', input.getAttribute('aria-label') || 'Colours');
    var hex = document.createElement('span');
    hex.className = 'velmo-color-hex';
    var buttons = swatches.map(function (c) {
      var b = document.createElement('button');
      b.type = 'button';
      b.className = 'velmo-color-swatch';
      b.style.setProperty('--velmo-swatch', c);
      b.dataset.color = c;
      b.setAttribute('role', 'radio');
      b.setAttribute('aria-label', c);
      group.appendChild(b);
      return b;
    });
    wrap.insertBefore(group, input);
    wrap.appendChild(hex);

    function sync() {
      var v = norm(input.value);
      hex.textContent = v || '';
      var any = false;
      buttons.forEach(function (b) {
        var on = b.dataset.color === v;
        any = any || on;
        b.setAttribute('aria-checked', on ? 'true' : 'false');
      });
      buttons.forEach(function (b, i) { b.tabIndex = (any ? b.getAttribute('aria-checked') === 'true' : i === 0) ? 0 : -1; });
    }
    function choose(c) {
      V.setInputValue(input, c);
      sync();
      V.emit(wrap, 'color-change', { value: c });
    }
    group.addEventListener('click', function (e) {
      var b = e.target instanceof Element ? e.target.closest('.velmo-color-swatch') : null;
      if (b) choose(b.dataset.color);
    });
    group.addEventListener('keydown', function (e) {
      var at = buttons.indexOf(document.activeElement);
      if (at < 0) return;
      var d = e.key === 'ArrowRight' || e.key === 'ArrowDown' ? 1 : e.key === 'ArrowLeft' || e.key === 'ArrowUp' ? -1 : 0;
      if (!d) return;
      e.preventDefault();
      var next = buttons[(at + d + buttons.length) % buttons.length];
      next.focus();
      choose(next.dataset.color);
    });
    input.addEventListener('input', sync);
    input.addEventListener('change', function () { sync(); V.emit(wrap, 'color-change', { value: norm(input.value) || input.value }); });
    sync();
  });
})();
