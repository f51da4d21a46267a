/* velmo 1.5.0 — ultra: scroll edge shadows and stacked notifications. */
(function () {
  'use strict';
  var V = window.Velmo;
  if (!V || !V.define) return;

  // --- data-velmo-scroll-edge: shadows while there is more to scroll -------
  V.define('[data-velmo-scroll-edge]', function (box) {
    function update() {
      var edges = box.querySelectorAll(':scope > .velmo-scroll-edge');
      var top = box.scrollTop > 1;
      var bottom = box.scrollTop + box.clientHeight < box.scrollHeight - 1;
      for (var i = 0; i < edges.length; i++) {
        var isBottom = edges[i].getAttribute('data-side') === 'bottom';
        edges[i].classList.toggle('is-visible', isBottom ? bottom : top);
        edges[i].setAttribute('aria-hidden', 'true');
      }
      box.toggleAttribute('data-scrolled', top);
    }
    box.addEventListener('scroll', update, { passive: true });
    if (window.ResizeObserver) new ResizeObserver(update).observe(box);
    new MutationObserver(update).observe(box, { childList: true, subtree: true });
    update();
  });

  // --- data-velmo-glass-notifs: a stack that opens on click or Enter -------
  V.define('[data-velmo-glass-notifs]', function (group) {
    var open = false;
    if (!group.hasAttribute('role')) group.setAttribute('role', 'list');
    group.tabIndex = group.tabIndex >= 0 ? group.tabIndex : 0;
    function update() {
      var count = group.querySelectorAll(':scope > .velmo-glass-notif').length;
      var stacked = !open && count > 1;
      group.classList.toggle('is-stacked', stacked);
      group.setAttribute('aria-expanded', stacked ? 'false' : 'true');
      group.setAttribute('aria-label', count + (count === 1 ? ' notification' : ' notifications') + (stacked ? ', stacked' : ''));
      Array.prototype.forEach.call(group.children, function (c) { if (c.classList.contains('velmo-glass-notif')) c.setAttribute('role', 'listitem'); });
    }
    group.addEventListener('click', function (e) {
      if (e.target instanceof Element && e.target.closest('button, a, input')) return;
      open = !open; update();
    });
    group.addEventListener('keydown', function (e) {
      if (e.target !== group) return;
      if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); open = !open; update(); }
      else if (e.key === 'Escape' && open) { open = false; update(); }
    });
    new MutationObserver(update).observe(group, { childList: true });
    update();
  });
})();
