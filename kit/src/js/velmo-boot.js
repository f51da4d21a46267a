/* velmo 1.5.0 — boot: the global `Velmo`, shared helpers and the upgrade
   registry. Widgets register a selector and an upgrade function with
   Velmo.define; matching elements are upgraded once, whether they are in the
   page at load or added later (one MutationObserver for the whole document). */
(function () {
  'use strict';
  if (window.Velmo && window.Velmo.define) return;
  var V = (window.Velmo = window.Velmo || {});
  V.version = '1.5.0';
  var root = document.documentElement;
  var definitions = [];
  var upgraded = new WeakMap(); // element -> Set of definition ids

  /** Raises a bubbling `velmo:<name>` event on `el`. */
  V.emit = function (el, name, detail) {
    el.dispatchEvent(new CustomEvent('velmo:' + name, { bubbles: true, detail: detail }));
  };

  /** Sets an input's value the way typing does, so frameworks see the change. */
  V.setInputValue = function (input, value) {
    var proto = input instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    var desc = Object.getOwnPropertyDescriptor(proto, 'value');
    if (desc && desc.set) desc.set.call(input, value);
    else input.value = value;
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.dispatchEvent(new Event('change', { bubbles: true }));
  };

  /** Reads and writes the kit's own settings; storage failures are ignored. */
  V.store = {
    get: function (key) {
      try { return JSON.parse(localStorage.getItem('velmo.' + key) || 'null'); } catch (e) { return null; }
    },
    set: function (key, value) {
      try {
        if (value === null || value === undefined) localStorage.removeItem('velmo.' + key);
        else localStorage.setItem('velmo.' + key, JSON.stringify(value));
      } catch (e) { /* storage unavailable */ }
    },
  };

  V.root = root;
  V.setRootAttr = function (name, value) {
    if (value === null || value === undefined || value === false) root.removeAttribute(name);
    else root.setAttribute(name, String(value));
  };

  var uid = 0;
  V.uid = function (prefix) { uid += 1; return (prefix || 'velmo') + '-' + uid; };

  function upgradeOne(def, el) {
    var done = upgraded.get(el);
    if (!done) { done = new Set(); upgraded.set(el, done); }
    if (done.has(def.id)) return;
    done.add(def.id);
    try { def.upgrade(el); } catch (err) {
      // A widget that fails stays the plain element it wraps.
      if (window.console) console.warn('velmo: could not upgrade', el, err);
    }
  }

  function scan(node) {
    if (!(node instanceof Element)) return;
    for (var i = 0; i < definitions.length; i++) {
      var def = definitions[i];
      if (node.matches(def.selector)) upgradeOne(def, node);
      var found = node.querySelectorAll(def.selector);
      for (var j = 0; j < found.length; j++) upgradeOne(def, found[j]);
    }
  }

  /** Registers a widget: `upgrade(el)` runs once for every element matching `selector`. */
  V.define = function (selector, upgrade) {
    var def = { id: definitions.length, selector: selector, upgrade: upgrade };
    definitions.push(def);
    if (document.body) {
      var found = document.querySelectorAll(selector);
      for (var j = 0; j < found.length; j++) upgradeOne(def, found[j]);
    }
  };

  /** Runs `fn` when `el` leaves the document (widgets release global listeners). */
  var watchers = new Map();
  V.onRemoved = function (el, fn) {
    var list = watchers.get(el);
    if (!list) { list = []; watchers.set(el, list); }
    list.push(fn);
  };

  function start() {
    scan(document.body);
    new MutationObserver(function (records) {
      for (var i = 0; i < records.length; i++) {
        var added = records[i].addedNodes;
        for (var j = 0; j < added.length; j++) scan(added[j]);
      }
      if (watchers.size) {
        watchers.forEach(function (fns, el) {
          if (!el.isConnected) { watchers.delete(el); fns.forEach(function (fn) { try { fn(); } catch (e) { /* ignore */ } }); }
        });
      }
    }).observe(document.documentElement, { childList: true, subtree: true });
  }
  if (document.body) start();
  else document.addEventListener('DOMContentLoaded', start, { once: true });
})();
