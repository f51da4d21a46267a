/* velmo 1.5.0 — api: toasts and styles. */
(function () {
  'use strict';
  var V = window.Velmo;
  if (!V || !V.define) return;

  var toaster = null;
  function region() {
    if (toaster && toaster.isConnected) return toaster;
    toaster = document.createElement('div');
    toaster.className = 'velmo-toaster';
    toaster.setAttribute('role', 'status');
    toaster.setAttribute('aria-live', 'polite');
    document.body.appendChild(toaster);
    return toaster;
  }

  function dismiss(el) {
    if (!el.isConnected || el.classList.contains('is-leaving')) return;
    el.classList.add('is-leaving');
    setTimeout(function () { el.remove(); }, 200);
  }

  function show(kind, message, options) {
    var text = message === undefined || message === null ? '' : String(message);
    var el = document.createElement('div');
    el.className = 'velmo-toast velmo-toast-' + kind;
    if (kind === 'error') el.setAttribute('role', 'alert');
    var icon = document.createElement('span');
    icon.className = 'velmo-toast-icon';
    icon.setAttribute('aria-hidden', 'true');
    icon.textContent = kind === 'error' ? '!' : '✓';
    var body = document.createElement('span');
    body.className = 'velmo-toast-text';
    body.textContent = text;
    el.append(icon, body);
    el.addEventListener('click', function () { dismiss(el); });
    var box = region();
    box.appendChild(el);
    while (box.children.length > 4) box.firstElementChild.remove();
    var ms = (options && options.duration) || (kind === 'error' ? 6000 : 4000);
    setTimeout(function () { dismiss(el); }, ms);
    if (V.haptics && V.haptics.play) V.haptics.play(kind === 'error' ? 'error' : 'success');
    return el;
  }

  V.toast = {
    success: function (message, options) { return show('success', message, options); },
    error: function (message, options) { return show('error', message, options); },
    info: function (message, options) { return show('info', message, options); },
    clear: function () { if (toaster) toaster.textContent = ''; },
  };

  // Styles: a named look laid over the theme; null goes back to the plain look.
  V.styles = V.styles || [];
  V.setStyle = function (name) {
    var style = typeof name === 'string' && V.styles.indexOf(name) >= 0 ? name : null;
    V.setRootAttr('data-velmo-style', style);
    V.emit(document.documentElement, 'style-change', { style: style });
    return style;
  };
  V.getStyle = function () { return V.root.getAttribute('data-velmo-style'); };
})();
