/* velmo 1.5.0 — orchard: the soft, rounded style. Registers the style with
   Velmo.setStyle and eases the change of shapes when it is switched. */
(function () {
  'use strict';
  var V = window.Velmo;
  if (!V || !V.define || !V.styles) return;
  if (V.styles.indexOf('orchard') < 0) V.styles.push('orchard');

  var reduced = window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
  var css = document.createElement('style');
  css.textContent = ':root.velmo-style-morph [class*="velmo-"]{transition:border-radius .3s ease,box-shadow .3s ease,padding .3s ease!important}';
  document.head.appendChild(css);

  document.documentElement.addEventListener('velmo:style-change', function () {
    if (reduced) return;
    var root = document.documentElement;
    root.classList.add('velmo-style-morph');
    setTimeout(function () { root.classList.remove('velmo-style-morph'); }, 350);
  });
})();
