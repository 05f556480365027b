// The page end of the bridge. The message handler lives only in an
// isolated script world of the top frame, where the relay forwards the
// texts that the page-world API hands it through a DOM event; frames of
// another origin cannot reach the top document, so they cannot reach it.
#include "ZWebView.h"

const char* ZWebView::RelayScript() {
    return R"JS((function () {
  if (window.top !== window) return;
  var h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zorva;
  if (!h) return;
  document.addEventListener('zorva:post', function (e) {
    if (typeof e.detail === 'string') h.postMessage(e.detail);
  }, true);
})();)JS";
}

const char* ZWebView::PageScript() {
    return R"JS((function () {
  if (window.zorva) return;
  var next = 1;
  var pending = {};
  function send(text) {
    document.dispatchEvent(new CustomEvent('zorva:post', { detail: text }));
  }
  var api = {
    __h: {},
    invoke: function (name, args) {
      var id = next++;
      return new Promise(function (resolve, reject) {
        pending[id] = { resolve: resolve, reject: reject };
        send(JSON.stringify({ t: 'req', id: id, m: name, a: args || {} }));
      });
    },
    on: function (name, listener) {
      (api.__h[name] = api.__h[name] || []).push(listener);
      return api;
    }
  };
  function recv(m) {
    if (!m) return;
    if (m.t === 'res' || m.t === 'err') {
      var p = pending[m.id];
      if (!p) return;
      delete pending[m.id];
      if (m.t === 'res') { p.resolve(m.r); return; }
      var err = new Error(m.e || m.c);
      err.code = m.c;
      p.reject(err);
    } else if (m.t === 'evt') {
      var list = (api.__h[m.n] || []).slice();
      for (var i = 0; i < list.length; i++) {
        try { list[i](m.d); } catch (e) {}
      }
    }
  }
  Object.defineProperty(window, 'zorva', { value: api, writable: false, configurable: false });
  Object.defineProperty(window, '__zorvaRecv', { value: recv, writable: false, configurable: false });
})();)JS";
}
