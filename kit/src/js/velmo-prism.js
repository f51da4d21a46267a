/* velmo 1.5.0 — prism: optics of the glass (how its edges bend light):
   "off", "soft", "lens" or "prism". The stylesheet draws them from the root's
   data-glass-optics; the WebGL layer (velmo-glass-gl.js) reads it too. */
(function () {
  'use strict';
  var V = window.Velmo;
  if (!V || !V.define) return;
  var MODES = ['off', 'soft', 'lens', 'prism'];
  var G = (V.glass = V.glass || {});

  G.optics = function (mode) {
    var m = MODES.indexOf(mode) >= 0 ? mode : 'off';
    V.setRootAttr('data-glass-optics', m === 'off' ? null : m);
    var saved = V.store.get('glass') || {};
    saved.optics = m;
    V.store.set('glass', saved);
    return m;
  };

  var saved = V.store.get('glass');
  if (saved && saved.optics && saved.optics !== 'off') G.optics(saved.optics);
})();
