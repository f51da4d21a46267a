/* velmo 1.5.0 — glass: presets and materials of the frosted-glass surfaces
   (kept on the root as data-glass / data-glass-material and remembered), the
   glass range with haptic detents, and the glass picker and dial. */
(function () {
  'use strict';
  var V = window.Velmo;
  if (!V || !V.define) return;
  var G = (V.glass = V.glass || {});
  var PRESETS = ['liquid', 'clear', 'tinted', 'frosted'];
  var MATERIALS = ['soft', 'crystal', 'smoke', 'acrylic'];

  function saved() { return V.store.get('glass') || {}; }
  function save(patch) { var s = saved(); for (var k in patch) s[k] = patch[k]; V.store.set('glass', s); }
  function emit() { V.emit(V.root, 'glass-change', G.state()); }

  G.state = function () {
    var r = V.root;
    return {
      preset: r.getAttribute('data-glass') === 'off' ? 'off' : r.getAttribute('data-glass') || 'liquid',
      material: r.getAttribute('data-glass-material'),
      optics: r.getAttribute('data-glass-optics') || 'off',
      gl: r.getAttribute('data-glass-gl') === 'on',
      blur: parseFloat(r.style.getPropertyValue('--velmo-glass-blur')) || null,
    };
  };
  G.preset = function (name) {
    if (PRESETS.indexOf(name) < 0) return G.state().preset;
    V.setRootAttr('data-glass', name === 'liquid' ? null : name);
    save({ preset: name, off: false });
    emit();
    return name;
  };
  /** A material name, or false to turn the glass look off. */
  G.set = function (material) {
    if (material === false) {
      V.setRootAttr('data-glass', 'off');
      save({ off: true });
    } else if (MATERIALS.indexOf(material) >= 0) {
      V.setRootAttr('data-glass-material', material);
      var p = saved().preset;
      V.setRootAttr('data-glass', p && p !== 'liquid' ? p : null);
      save({ material: material, off: false });
    }
    emit();
    return G.state();
  };
  G.blur = function (px) {
    var n = Math.max(0, Math.min(48, Number(px)));
    if (!isFinite(n)) return;
    V.root.style.setProperty('--velmo-glass-blur', n + 'px');
    save({ blur: n });
    emit();
  };
  G.reset = function () {
    V.setRootAttr('data-glass', null);
    V.setRootAttr('data-glass-material', null);
    V.root.style.removeProperty('--velmo-glass-blur');
    if (G.optics) G.optics('off');
    if (G.gl) G.gl(false);
    V.store.set('glass', null);
    emit();
  };

  // Restore what was chosen last time.
  (function () {
    var s = saved();
    if (s.preset && s.preset !== 'liquid') V.setRootAttr('data-glass', s.preset);
    if (s.material) V.setRootAttr('data-glass-material', s.material);
    if (s.off) V.setRootAttr('data-glass', 'off');
    if (typeof s.blur === 'number') V.root.style.setProperty('--velmo-glass-blur', s.blur + 'px');
  })();

  // --- data-velmo-glass-range ------------------------------------------------
  V.define('[data-velmo-glass-range]', function (wrap) {
    var input = wrap.querySelector('input[type="range"]');
    if (!input) return;
    wrap.classList.add('velmo-glass-range', 'is-upgraded');
    if (V.rangeReadout) V.rangeReadout(wrap, input, 'velmo-glass-range-value');
    var last = input.value;
    input.addEventListener('input', function () {
      if (input.hasAttribute('data-haptic-detents') && input.value !== last && V.haptics) V.haptics.play('tick');
      last = input.value;
    });
  });

  // --- data-velmo-glass-picker: one button per preset ---------------------
  V.define('[data-velmo-glass-picker]', function (el) {
    el.classList.add('velmo-glass-picker');
    el.setAttribute('role', 'radiogroup');
    el.setAttribute('aria-label', 'Glass look');
    var buttons = PRESETS.map(function (name) {
      var b = document.createElement('button');
      b.type = 'button';
      b.setAttribute('role', 'radio');
      b.dataset.preset = name;
      b.textContent = name.charAt(0).toUpperCase() + name.slice(1);
      el.appendChild(b);
      return b;
    });
    function sync() {
      var p = G.state().preset;
      buttons.forEach(function (b) {
        var on = b.dataset.preset === p;
        b.setAttribute('aria-checked', on ? 'true' : 'false');
        b.tabIndex = on || (p === 'off' && b.dataset.preset === 'liquid') ? 0 : -1;
      });
    }
    el.addEventListener('click', function (e) {
      var b = e.target instanceof Element ? e.target.closest('button[data-preset]') : null;
      if (b) G.preset(b.dataset.preset);
    });
    el.addEventListener('keydown', function (e) {
      var at = buttons.indexOf(document.activeElement);
      var d = e.key === 'ArrowRight' || e.key === 'ArrowDown' ? 1 : e.key === 'ArrowLeft' || e.key === 'ArrowUp' ? -1 : 0;
      if (at < 0 || !d) return;
      e.preventDefault();
      var next = buttons[(at + d + buttons.length) % buttons.length];
      next.focus();
      G.preset(next.dataset.preset);
    });
    V.root.addEventListener('velmo:glass-change', sync);
    V.onRemoved(el, function () { V.root.removeEventListener('velmo:glass-change', sync); });
    sync();
  });

  // --- data-velmo-glass-dial: a knob for the blur strength ----------------
  V.define('[data-velmo-glass-dial]', function (el) {
    el.classList.add('velmo-glass-dial');
    el.setAttribute('role', 'slider');
    el.setAttribute('aria-label', 'Glass blur');
    el.setAttribute('aria-valuemin', '0');
    el.setAttribute('aria-valuemax', '48');
    el.tabIndex = 0;
    var knob = document.createElement('span');
    knob.className = 'velmo-glass-dial-knob';
    var label = document.createElement('span');
    label.className = 'velmo-glass-dial-value';
    el.append(knob, label);
    function current() {
      var v = parseFloat(getComputedStyle(V.root).getPropertyValue('--velmo-glass-blur'));
      return isFinite(v) ? v : 18;
    }
    function sync() {
      var v = Math.round(current());
      el.setAttribute('aria-valuenow', String(v));
      el.setAttribute('aria-valuetext', v + ' pixels of blur');
      el.style.setProperty('--velmo-dial-angle', (v / 48) * 270 - 135 + 'deg');
      label.textContent = v + 'px';
    }
    function setValue(v) { G.blur(Math.round(v)); sync(); }
    el.addEventListener('keydown', function (e) {
      var v = current();
      var map = { ArrowUp: 2, ArrowRight: 2, ArrowDown: -2, ArrowLeft: -2, PageUp: 8, PageDown: -8 };
      if (e.key in map) { e.preventDefault(); setValue(v + map[e.key]); }
      else if (e.key === 'Home') { e.preventDefault(); setValue(0); }
      else if (e.key === 'End') { e.preventDefault(); setValue(48); }
    });
    el.addEventListener('pointerdown', function (e) {
      el.setPointerCapture(e.pointerId);
      function move(ev) {
        var r = el.getBoundingClientRect();
        var angle = (Math.atan2(ev.clientX - (r.left + r.width / 2), -(ev.clientY - (r.top + r.height / 2))) * 180) / Math.PI;
        var clamped = Math.max(-135, Math.min(135, angle));
        setValue(((clamped + 135) / 270) * 48);
      }
      function up() { el.removeEventListener('pointermove', move); el.removeEventListener('pointerup', up); }
      el.addEventListener('pointermove', move);
      el.addEventListener('pointerup', up);
      move(e);
    });
    V.root.addEventListener('velmo:glass-change', sync);
    V.onRemoved(el, function () { V.root.removeEventListener('velmo:glass-change', sync); });
    sync();
  });
})();
