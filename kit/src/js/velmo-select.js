/* velmo 1.5.0 — select: keyboard and ARIA for rows of choices (glass
   segmented controls and tab bars, segmented groups, toggle groups). The page
   itself moves "is-active"; the kit mirrors it into ARIA and slides an
   indicator under the active button. */
(function () {
  'use strict';
  var V = window.Velmo;
  if (!V || !V.define) return;

  function buttons(row) {
    return Array.prototype.filter.call(row.children, function (c) { return c.matches('button, [role="tab"], [role="radio"]') && !c.disabled; });
  }

  /** Arrow keys, Home and End move focus along a row of buttons. */
  function roving(row) {
    row.addEventListener('keydown', function (e) {
      var list = buttons(row);
      var at = list.indexOf(document.activeElement);
      if (at < 0) return;
      var next = null;
      if (e.key === 'ArrowRight' || e.key === 'ArrowDown') next = list[(at + 1) % list.length];
      else if (e.key === 'ArrowLeft' || e.key === 'ArrowUp') next = list[(at - 1 + list.length) % list.length];
      else if (e.key === 'Home') next = list[0];
      else if (e.key === 'End') next = list[list.length - 1];
      if (next) { e.preventDefault(); next.focus(); }
    });
  }

  function mirror(row, tabs) {
    function sync() {
      buttons(row).forEach(function (b) {
        var on = b.classList.contains('is-active');
        if (tabs) { b.setAttribute('role', 'tab'); b.setAttribute('aria-selected', on ? 'true' : 'false'); }
        else b.setAttribute('aria-pressed', on ? 'true' : 'false');
      });
    }
    sync();
    new MutationObserver(sync).observe(row, { subtree: true, attributes: true, attributeFilter: ['class'], childList: true });
  }

  V.define('[data-velmo-glass-seg]', function (row) {
    row.setAttribute('role', row.getAttribute('role') || 'group');
    roving(row);
    mirror(row, false);
  });
  V.define('[data-velmo-glass-tabbar]', function (row) {
    row.setAttribute('role', 'tablist');
    roving(row);
    mirror(row, true);
  });
  V.define('.velmo-segmented, .velmo-toggle-group, .velmo-button-group', roving);
})();
