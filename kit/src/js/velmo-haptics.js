/* velmo 1.5.0 — haptics: vibration patterns where the device has a motor.
   The root's data-haptics is "on" (buttons, switches and tabs respond), "off",
   or absent (manual: only explicit play calls). */
(function () {
  'use strict';
  var V = window.Velmo;
  if (!V || !V.define) return;

  var PATTERNS = {
    selection: [8], tick: [5], light: [10], soft: [14], medium: [20], rigid: [12, 20, 12],
    heavy: [35], snap: [6, 30, 6], pop: [16, 40, 10], success: [12, 60, 18], warning: [25, 80, 25], error: [30, 60, 30, 60, 30],
  };
  var intensity = 1;
  var saved = V.store.get('haptics');
  if (saved && typeof saved.intensity === 'number') intensity = clamp(saved.intensity);
  if (saved && 'mode' in saved) applyMode(saved.mode);

  function clamp(n) { return Math.min(1.5, Math.max(0.2, n)); }
  function applyMode(mode) {
    V.setRootAttr('data-haptics', mode === 'on' || mode === 'off' ? mode : null);
  }
  function persist() {
    V.store.set('haptics', { mode: V.root.getAttribute('data-haptics'), intensity: intensity });
  }

  /** The vibration pattern for a name at the current intensity, or null. */
  function pattern(name) {
    var base = PATTERNS[name];
    if (!base) return null;
    return base.map(function (ms, i) { return i % 2 === 0 ? Math.max(1, Math.round(ms * intensity)) : ms; });
  }

  function play(name) {
    if (V.root.getAttribute('data-haptics') === 'off') return false;
    var p = pattern(name);
    if (!p) return false;
    V.emit(V.root, 'haptic', { pattern: name, vibration: p });
    if (typeof navigator.vibrate === 'function') {
      try { return navigator.vibrate(p); } catch (e) { return false; }
    }
    return false;
  }

  var tiltOn = false;
  function onOrientation(e) {
    if (e.gamma === null || e.beta === null) return;
    V.root.style.setProperty('--velmo-light-x', Math.round(50 + Math.max(-45, Math.min(45, e.gamma)) ) + '%');
    V.root.style.setProperty('--velmo-light-y', Math.round(Math.max(0, Math.min(90, e.beta))) + '%');
  }
  function onPointer(e) {
    V.root.style.setProperty('--velmo-light-x', Math.round((e.clientX / window.innerWidth) * 100) + '%');
    V.root.style.setProperty('--velmo-light-y', Math.round((e.clientY / window.innerHeight) * 100) + '%');
  }

  V.haptics = {
    patterns: Object.keys(PATTERNS),
    pattern: pattern,
    set: function (mode) { applyMode(mode); persist(); },
    play: play,
    intensity: function (value) {
      var n = Number(value);
      if (isFinite(n)) { intensity = clamp(n); persist(); }
      return intensity;
    },
    /** Moves the glass light with the device's tilt (or the pointer on desktops). */
    tilt: function (on) {
      var want = on !== false;
      if (want === tiltOn) return tiltOn;
      tiltOn = want;
      var method = want ? 'addEventListener' : 'removeEventListener';
      window[method]('deviceorientation', onOrientation);
      window[method]('pointermove', onPointer, { passive: true });
      if (!want) { V.root.style.removeProperty('--velmo-light-x'); V.root.style.removeProperty('--velmo-light-y'); }
      V.setRootAttr('data-velmo-tilt', want ? 'on' : null);
      return tiltOn;
    },
  };

  // Automatic feedback for controls while haptics are "on".
  document.addEventListener('click', function (e) {
    if (V.root.getAttribute('data-haptics') !== 'on') return;
    var t = e.target instanceof Element ? e.target.closest('button, [role="switch"], [role="tab"], input[type="checkbox"], input[type="radio"]') : null;
    if (!t) return;
    play(t.matches('[role="switch"], input[type="checkbox"]') ? 'light' : t.matches('[role="tab"]') ? 'selection' : 'tick');
  }, true);
})();
