/* velmo 1.5.0 — more: number steppers, one-time-code boxes and ranges with a
   value read-out. The wrapped inputs keep raising their own events. */
(function () {
  'use strict';
  var V = window.Velmo;
  if (!V || !V.define) return;

  // --- data-velmo-number: − and + around a number input --------------------
  V.define('[data-velmo-number]', function (wrap) {
    var input = wrap.querySelector('input[type="number"]');
    if (!input) return;
    function stepper(text, label, dir) {
      var b = document.createElement('button');
      b.type = 'button';
      b.className = 'velmo-number-step';
      b.textContent = text;
      b.setAttribute('aria-label', label);
      b.tabIndex = -1; // the input itself takes arrow keys
      b.addEventListener('click', function () {
        if (input.disabled || input.readOnly) return;
        var before = input.value;
        try { if (dir > 0) input.stepUp(); else input.stepDown(); } catch (e) { return; }
        var after = input.value;
        if (after !== before) {
          // Put the old value back so setInputValue's setter call counts as a change.
          var desc = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value');
          desc.set.call(input, before);
          V.setInputValue(input, after);
        }
      });
      return b;
    }
    wrap.insertBefore(stepper('−', 'Decrease', -1), wrap.firstChild);
    wrap.appendChild(stepper('+', 'Increase', 1));
    wrap.classList.add('is-upgraded');
  });

  // --- data-velmo-otp: one box per character --------------------------------
  V.define('[data-velmo-otp]', function (wrap) {
    var length = Math.max(1, Math.min(12, parseInt(wrap.getAttribute('data-length') || '6', 10) || 6));
    var numeric = wrap.getAttribute('data-type') === 'number';
    wrap.setAttribute('role', 'group');
    if (!wrap.hasAttribute('aria-label')) wrap.setAttribute('aria-label', 'Code');
    var boxes = [];
    for (var i = 0; i < length; i++) {
      var box = document.createElement('input');
      box.type = 'text';
      box.className = 'velmo-otp-box';
      box.maxLength = 1;
      box.autocomplete = i === 0 ? 'one-time-code' : 'off';
      box.inputMode = numeric ? 'numeric' : 'text';
      box.spellcheck = false;
      box.placeholder = ' ';
      box.setAttribute('autocapitalize', 'characters');
      box.setAttribute('aria-label', 'Character ' + (i + 1) + ' of ' + length);
      boxes.push(box);
      wrap.appendChild(box);
    }
    function clean(text) {
      return String(text).replace(numeric ? /[^0-9]/g : /[^0-9a-z]/gi, '');
    }
    function value() { return boxes.map(function (b) { return b.value; }).join(''); }
    function check() {
      var v = value();
      var done = v.length === length;
      wrap.classList.toggle('is-complete', done);
      if (done) V.emit(wrap, 'otp-complete', { value: v });
    }
    /** Writes text into the boxes from `from` on; returns the next empty index. */
    function spread(from, text) {
      var chars = clean(text).split('');
      var i = from;
      for (; i < length && chars.length; i++) boxes[i].value = chars.shift();
      return i;
    }
    boxes.forEach(function (box, i) {
      box.addEventListener('input', function () {
        var raw = box.value;
        if (clean(raw).length > 1) {
          box.value = '';
          var next = spread(i, raw);
          boxes[Math.min(next, length - 1)].focus();
        } else {
          box.value = clean(raw);
          if (box.value && i < length - 1) boxes[i + 1].focus();
        }
        check();
      });
      box.addEventListener('keydown', function (e) {
        if (e.key === 'Backspace' && !box.value && i > 0) { e.preventDefault(); boxes[i - 1].value = ''; boxes[i - 1].focus(); box.dispatchEvent(new Event('input', { bubbles: true })); }
        else if (e.key === 'ArrowLeft' && i > 0) { e.preventDefault(); boxes[i - 1].focus(); }
        else if (e.key === 'ArrowRight' && i < length - 1) { e.preventDefault(); boxes[i + 1].focus(); }
      });
      box.addEventListener('focus', function () { box.select(); });
      box.addEventListener('paste', function (e) {
        var text = e.clipboardData ? e.clipboardData.getData('text') : '';
        if (!text) return;
        e.preventDefault();
        var next = spread(i, text);
        boxes[Math.min(next, length - 1)].focus();
        box.dispatchEvent(new Event('input', { bubbles: true }));
      });
    });
  });

  // --- data-velmo-range: a filled track and the value with its unit --------
  V.rangeReadout = function (wrap, input, className) {
    var out = document.createElement('output');
    out.className = className;
    out.setAttribute('aria-hidden', 'true');
    wrap.appendChild(out);
    var unit = wrap.getAttribute('data-unit') || '';
    function update() {
      var min = parseFloat(input.min || '0'), max = parseFloat(input.max || '100'), v = parseFloat(input.value);
      var pct = max > min ? ((v - min) / (max - min)) * 100 : 0;
      input.style.setProperty('--velmo-pct', Math.max(0, Math.min(100, pct)) + '%');
      out.textContent = input.value + unit;
      if (unit) input.setAttribute('aria-valuetext', input.value + ' ' + unit);
    }
    input.addEventListener('input', update);
    input.addEventListener('change', update);
    // Values set from script raise no events: re-read now and then while shown.
    var timer = setInterval(function () { if (!input.isConnected) clearInterval(timer); else update(); }, 500);
    update();
    return update;
  };
  // Plain kit sliders fill their track up to the thumb.
  V.define('input.velmo-slider', function (input) {
    function update() {
      var min = parseFloat(input.min || '0'), max = parseFloat(input.max || '100'), v = parseFloat(input.value);
      var pct = max > min ? ((v - min) / (max - min)) * 100 : 0;
      input.style.setProperty('--velmo-pct', Math.max(0, Math.min(100, pct)) + '%');
    }
    input.addEventListener('input', update);
    input.addEventListener('change', update);
    var timer = setInterval(function () { if (!input.isConnected) clearInterval(timer); else update(); }, 500);
    update();
  });

  V.define('[data-velmo-range]', function (wrap) {
    var input = wrap.querySelector('input[type="range"]');
    if (!input) return;
    V.rangeReadout(wrap, input, 'velmo-range-value');
    wrap.classList.add('is-upgraded');
  });
})();
