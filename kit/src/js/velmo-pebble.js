/* velmo 1.5.0 — pebble: carousels. The track scrolls with snap points; the
   kit adds a dot per page, keeps the current dot in step with scrolling and
   lets arrow keys move between slides. */
(function () {
  'use strict';
  var V = window.Velmo;
  if (!V || !V.define) return;

  V.define('.velmo-carousel', function (carousel) {
    var track = carousel.querySelector('.velmo-carousel-track');
    if (!track) return;
    track.tabIndex = track.tabIndex >= 0 ? track.tabIndex : 0;
    if (!track.hasAttribute('role')) track.setAttribute('role', 'region');
    if (!track.hasAttribute('aria-label')) track.setAttribute('aria-label', carousel.getAttribute('aria-label') || 'Carousel');
    var nav = document.createElement('div');
    nav.className = 'velmo-carousel-nav';
    carousel.appendChild(nav);

    function slides() { return Array.prototype.slice.call(track.querySelectorAll(':scope > .velmo-carousel-slide')); }
    function pageWidth() { return track.clientWidth || 1; }
    function pages() { return Math.max(1, Math.ceil((track.scrollWidth - 2) / pageWidth())); }
    function current() { return Math.round(track.scrollLeft / pageWidth()); }
    function go(i) { track.scrollTo({ left: Math.max(0, Math.min(pages() - 1, i)) * pageWidth() }); }
    function drawDots() {
      var n = pages();
      if (nav.children.length !== n) {
        nav.textContent = '';
        for (var i = 0; i < n; i++) {
          var dot = document.createElement('button');
          dot.type = 'button';
          dot.className = 'velmo-carousel-dot';
          dot.setAttribute('aria-label', 'Page ' + (i + 1) + ' of ' + n);
          dot.dataset.page = String(i);
          nav.appendChild(dot);
        }
      }
      nav.hidden = n < 2;
      var at = current();
      Array.prototype.forEach.call(nav.children, function (d, i) { d.setAttribute('aria-current', i === at ? 'true' : 'false'); });
    }
    nav.addEventListener('click', function (e) {
      var d = e.target instanceof Element ? e.target.closest('[data-page]') : null;
      if (d) go(Number(d.dataset.page));
    });
    track.addEventListener('keydown', function (e) {
      var list = slides();
      if (!list.length) return;
      var w = list[0].getBoundingClientRect().width + 12;
      if (e.key === 'ArrowRight') { e.preventDefault(); track.scrollBy({ left: w }); }
      else if (e.key === 'ArrowLeft') { e.preventDefault(); track.scrollBy({ left: -w }); }
      else if (e.key === 'Home') { e.preventDefault(); go(0); }
      else if (e.key === 'End') { e.preventDefault(); go(pages() - 1); }
    });
    var pending = 0;
    track.addEventListener('scroll', function () {
      if (!pending) pending = requestAnimationFrame(function () { pending = 0; drawDots(); });
    }, { passive: true });
    if (window.ResizeObserver) new ResizeObserver(drawDots).observe(track);
    new MutationObserver(drawDots).observe(track, { childList: true });
    drawDots();
  });
})();
