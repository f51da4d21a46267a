/* velmo 1.5.0 — core widgets: form validation display, character counters
   and growing text areas. */
(function () {
  'use strict';
  var V = window.Velmo;
  if (!V || !V.define) return;

  // --- data-velmo-validate: messages under fields, shown once touched -----
  function messageFor(input) {
    var v = input.validity;
    if (v.valueMissing) return 'This field is required.';
    if (v.tooShort) return 'Use at least ' + input.minLength + ' characters.';
    if (v.tooLong) return 'Use at most ' + input.maxLength + ' characters.';
    if (v.patternMismatch) return input.getAttribute('title') || 'Use the format asked for.';
    if (v.typeMismatch) return 'Enter a valid value.';
    if (v.rangeUnderflow) return 'Use ' + input.min + ' or more.';
    if (v.rangeOverflow) return 'Use ' + input.max + ' or less.';
    return input.validationMessage || '';
  }
  // minLength is only checked by browsers after user edits; check it here too.
  function invalidText(input) {
    var value = input.value;
    if (input.minLength > 0 && value.length > 0 && value.length < input.minLength) return 'Use at least ' + input.minLength + ' characters.';
    return input.checkValidity() ? '' : messageFor(input);
  }
  function show(input) {
    var id = input.getAttribute('data-velmo-error-id');
    var text = invalidText(input);
    var box = id ? document.getElementById(id) : null;
    if (!text) {
      input.removeAttribute('aria-invalid');
      if (box) box.hidden = true;
      return true;
    }
    if (!box) {
      box = document.createElement('p');
      box.className = 'velmo-field-error';
      box.id = V.uid('velmo-error');
      input.setAttribute('data-velmo-error-id', box.id);
      var describedBy = input.getAttribute('aria-describedby');
      input.setAttribute('aria-describedby', (describedBy ? describedBy + ' ' : '') + box.id);
      var anchor = input.closest('.velmo-input-group, .velmo-counter') || input;
      anchor.insertAdjacentElement('afterend', box);
    }
    box.hidden = false;
    box.textContent = text;
    input.setAttribute('aria-invalid', 'true');
    return false;
  }
  function fields(form) {
    return Array.prototype.filter.call(form.elements, function (el) {
      return (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement || el instanceof HTMLSelectElement) && el.willValidate;
    });
  }
  V.define('form[data-velmo-validate]', function (form) {
    form.noValidate = true;
    form.addEventListener('focusout', function (e) {
      if (fields(form).indexOf(e.target) >= 0 && e.target.value !== '') show(e.target);
    });
    form.addEventListener('input', function (e) {
      if (e.target.hasAttribute && e.target.hasAttribute('aria-invalid')) show(e.target);
    });
    form.addEventListener('submit', function (e) {
      var ok = true, first = null;
      fields(form).forEach(function (el) { if (!show(el)) { ok = false; first = first || el; } });
      if (!ok) { e.preventDefault(); if (first) first.focus(); V.emit(form, 'invalid', { field: first && first.name }); }
    }, true);
  });

  // --- data-velmo-counter: "n / max" under an input with a maximum length ---
  V.define('[data-velmo-counter]', function (wrap) {
    var count = document.createElement('span');
    count.className = 'velmo-counter-count';
    count.id = V.uid('velmo-count');
    wrap.appendChild(count);
    var bound = null;
    function input() { return wrap.querySelector('input[maxlength], textarea[maxlength]'); }
    function update() {
      var el = input();
      if (!el) { count.textContent = ''; return; }
      if (el !== bound) {
        bound = el;
        var d = el.getAttribute('aria-describedby') || '';
        if (d.split(' ').indexOf(count.id) < 0) el.setAttribute('aria-describedby', (d ? d + ' ' : '') + count.id);
      }
      var max = el.maxLength;
      var n = el.value.length;
      count.textContent = n + ' / ' + max;
      count.classList.toggle('is-full', n >= max);
    }
    wrap.addEventListener('input', update);
    wrap.addEventListener('velmo:refresh', update);
    // Frameworks set values without input events; re-read on focus changes too.
    wrap.addEventListener('focusin', update);
    wrap.addEventListener('focusout', update);
    update();
    setTimeout(update, 0);
  });

  // --- data-velmo-autosize: grows with its text up to data-max-rows ---------
  V.define('textarea[data-velmo-autosize]', function (area) {
    function fit() {
      var style = getComputedStyle(area);
      var line = parseFloat(style.lineHeight) || parseFloat(style.fontSize) * 1.45 || 20;
      var extra = parseFloat(style.paddingTop) + parseFloat(style.paddingBottom) + parseFloat(style.borderTopWidth) + parseFloat(style.borderBottomWidth);
      var rows = parseInt(area.getAttribute('data-max-rows') || '', 10);
      var max = rows > 0 ? rows * line + extra : Infinity;
      area.style.height = 'auto';
      var want = area.scrollHeight + parseFloat(style.borderTopWidth) + parseFloat(style.borderBottomWidth);
      area.style.height = Math.min(want, max) + 'px';
      area.style.overflowY = want > max ? 'auto' : 'hidden';
    }
    area.style.resize = 'none';
    area.addEventListener('input', fit);
    area.addEventListener('velmo:refresh', fit);
    // Sent messages clear the box from script; watch the value.
    var last = area.value;
    var timer = setInterval(function () {
      if (!area.isConnected) { clearInterval(timer); return; }
      if (area.value !== last) { last = area.value; fit(); }
    }, 250);
    fit();
  });
})();
