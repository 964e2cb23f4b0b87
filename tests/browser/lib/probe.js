// Finding where a page leads without going there. `install` runs in every
// frame of a link-check tab before the page's own scripts. While the top
// window's __kxProbe is set, every navigation of any frame is recorded and
// cancelled (through the Navigation API's navigate event), window.open
// records its address (a named window becomes a hidden frame of that name,
// so that forms aimed at it are recorded too), posting XMLHttpRequests are
// recorded and not sent, and dialogs, printing, closing and history moves
// do nothing. `probeFrame` then clicks every link, button and clickable
// element of one frame and changes every select with an onchange handler.
'use strict';

/* eslint-disable no-var */
function install() {
  var top = window.top;
  function probing() {
    try { return top.__kxProbe || null; } catch (e) { return null; }
  }
  function pathOf(w) {
    var names = [];
    try {
      while (w && w !== w.top) { names.unshift(w.name || '?'); w = w.parent; }
    } catch (e) { /* cross-origin */ }
    return names;
  }
  function findFrame(w, name) {
    try {
      for (var i = 0; i < w.frames.length; i++) {
        var f = w.frames[i];
        if (f.frameElement && f.frameElement.hasAttribute('data-kx-popup')) continue;
        if (f.name === name) return f;
        var inner = findFrame(f, name);
        if (inner) return inner;
      }
    } catch (e) { /* cross-origin */ }
    return null;
  }
  function watchNavigation(w, popup) {
    if (!w.navigation || w.__kxWatched) return;
    w.__kxWatched = true;
    w.navigation.addEventListener('navigate', function (e) {
      var p = probing();
      if (!p || e.hashChange || e.downloadRequest) return;
      p.found.push({ url: e.destination.url, frame: popup ? [] : pathOf(w), popup: !!popup,
                     method: e.formData ? 'POST' : 'GET', from: p.current });
      if (e.cancelable) e.preventDefault();
    });
  }
  watchNavigation(window, window.__kxPopup);

  var realOpen = window.open;
  window.open = function (url, name, features) {
    var p = probing();
    if (!p) return realOpen.apply(window, arguments);
    // A name of a frame the tab has loads that frame, as in the browser.
    var named = name && name.charAt(0) !== '_' ? findFrame(top, name) : null;
    if (named) {
      if (url) p.found.push({ url: new URL(url, document.baseURI).href, frame: pathOf(named), popup: false, method: 'GET', from: p.current });
      return named;
    }
    if (url) p.found.push({ url: new URL(url, document.baseURI).href, frame: [], popup: true, method: 'GET', from: p.current });
    if (!name || name.charAt(0) === '_') return null;
    var doc = top.document, holder = doc.body || doc.documentElement;
    var frame = doc.querySelector('iframe[name="' + name.replace(/["\\]/g, '') + '"][data-kx-popup]');
    if (!frame) {
      frame = doc.createElement('iframe');
      frame.name = name;
      frame.setAttribute('data-kx-popup', '1');
      frame.style.display = 'none';
      holder.appendChild(frame);
    }
    frame.contentWindow.__kxPopup = true;
    watchNavigation(frame.contentWindow, true);
    return frame.contentWindow;
  };
  ['alert', 'print', 'close'].forEach(function (n) {
    var real = window[n];
    window[n] = function () { if (!probing()) return real.apply(window, arguments); };
  });
  var realConfirm = window.confirm;
  window.confirm = function () { return probing() ? true : realConfirm.apply(window, arguments); };
  var realPrompt = window.prompt;
  window.prompt = function (m, d) { return probing() ? (d || '') : realPrompt.apply(window, arguments); };
  ['back', 'forward', 'go'].forEach(function (n) {
    var real = history[n];
    history[n] = function () { if (!probing()) return real.apply(history, arguments); };
  });
  var realXhrOpen = XMLHttpRequest.prototype.open;
  var realXhrSend = XMLHttpRequest.prototype.send;
  XMLHttpRequest.prototype.open = function (method, url) {
    this.__kxRequest = { method: String(method).toUpperCase(), url: new URL(url, document.baseURI).href };
    return realXhrOpen.apply(this, arguments);
  };
  XMLHttpRequest.prototype.send = function () {
    var p = probing();
    if (p && this.__kxRequest && this.__kxRequest.method !== 'GET') {
      p.found.push({ url: this.__kxRequest.url, frame: pathOf(window), popup: false, method: 'XHR', from: p.current });
      return undefined;
    }
    return realXhrSend.apply(this, arguments);
  };
}

// Runs in one frame: clicks and changes, at most `perShape` elements of one
// shape (the same code with other numbers), and returns the recorded
// navigations.
async function probeFrame(perShape) {
  var top = window.top;
  // Form submissions start in a later task: each action gets one.
  function tick() { return new Promise(function (r) { setTimeout(r, 0); }); }
  var p = { found: [], current: '' };
  top.__kxProbe = p;
  function text(el) {
    var t = (el.innerText || el.value || el.alt || el.title || el.name || '').replace(/\s+/g, ' ').trim();
    return t.slice(0, 40);
  }
  function describe(el) {
    return '<' + el.tagName.toLowerCase() + '> "' + text(el) + '"';
  }
  var seen = {};
  function take(el, code) {
    var shape = el.tagName + ':' + String(code).replace(/\d+/g, '#');
    seen[shape] = (seen[shape] || 0) + 1;
    return seen[shape] <= perShape;
  }
  var clicks = [];
  var all = document.querySelectorAll('a, [onclick], input[type=submit], input[type=image], input[type=button], button');
  for (var i = 0; i < all.length; i++) {
    var el = all[i];
    var href = el.tagName === 'A' ? (el.getAttribute('href') || '') : '';
    var onclick = el.getAttribute('onclick') || '';
    // Plain links are read, not clicked.
    if (el.tagName === 'A' && !onclick && !/^\s*javascript:/i.test(href)) continue;
    if (el.type === 'button' && !onclick) continue;
    if (take(el, onclick + '|' + href + '|' + (el.form ? el.form.getAttribute('action') : ''))) clicks.push(el);
  }
  try {
    for (var c = 0; c < clicks.length; c++) {
      var el = clicks[c];
      if (!el.isConnected) continue;
      p.current = describe(el);
      try { el.click(); } catch (e) { /* the page's own error is reported by the watch */ }
      await tick();
    }
    var selects = document.querySelectorAll('select[onchange]');
    for (var s = 0; s < selects.length; s++) {
      var sel = selects[s];
      if (!sel.isConnected || !take(sel, sel.getAttribute('onchange'))) continue;
      var keep = sel.selectedIndex, tried = 0;
      for (var o = 0; o < sel.options.length && tried < perShape; o++) {
        if (o === keep || sel.options[o].value === '') continue;
        tried++;
        sel.selectedIndex = o;
        p.current = '<select name=' + sel.name + '> option "' + sel.options[o].text.trim().slice(0, 30) + '"';
        try { sel.dispatchEvent(new Event('change', { bubbles: true })); } catch (e) { /* reported */ }
        await tick();
      }
      sel.selectedIndex = keep;
    }
    await tick();
  } finally {
    top.__kxProbe = null;
    // The stand-ins for named windows go, so that no later page sees them
    // as frames of the tab.
    var stale = top.document.querySelectorAll('iframe[data-kx-popup]');
    for (var q = 0; q < stale.length; q++) stale[q].remove();
  }
  return p.found;
}

// Runs in one frame: its links, frame sources and form actions, and every
// program name its markup mentions.
function readFrame() {
  var out = { links: [], frames: [], forms: [], names: [] };
  var as = document.querySelectorAll('a[href], area[href]');
  for (var i = 0; i < as.length; i++) {
    var href = as[i].getAttribute('href');
    if (/^\s*(javascript:|#|mailto:)/i.test(href)) continue;
    out.links.push({ url: as[i].href, target: as[i].getAttribute('target') || '', text: (as[i].innerText || '').trim().slice(0, 40) });
  }
  var fs = document.querySelectorAll('frame[src], iframe[src]');
  for (var f = 0; f < fs.length; f++) {
    if (fs[f].hasAttribute('data-kx-popup')) continue;
    out.frames.push({ url: fs[f].src, name: fs[f].name });
  }
  var forms = document.forms;
  for (var k = 0; k < forms.length; k++) {
    out.forms.push({ url: forms[k].action, method: (forms[k].getAttribute('method') || 'get').toUpperCase(), name: forms[k].name });
  }
  var html = document.documentElement ? document.documentElement.outerHTML : '';
  var re = /[A-Za-z][A-Za-z0-9_]*(?=\.exe\b)/g, m, names = {};
  while ((m = re.exec(html))) names[m[0]] = true;
  out.names = Object.keys(names);
  return out;
}

module.exports = { install, probeFrame, readFrame };
