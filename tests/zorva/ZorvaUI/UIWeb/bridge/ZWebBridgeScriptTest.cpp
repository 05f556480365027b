// The page end of the bridge, run by node with stand-ins for the window,
// the document and the isolated world's message handler; and the scripts
// PostToPage writes and the literal scripts of small answers, evaluated by
// node.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "ZTestServer.h"
#include "ZTestSupport.h"
#include "ZWebTestView.h"
#include <nlohmann/json.hpp>

namespace {

// Stand-ins shared by the relay and the page script (node has no worlds).
const char* kFakeWindow = R"JS(
const posted = [];
const listeners = {};
class CustomEvent { constructor(type, init) { this.type = type; this.detail = init.detail; } }
globalThis.CustomEvent = CustomEvent;
globalThis.document = {
  addEventListener(type, fn) { (listeners[type] = listeners[type] || []).push(fn); },
  dispatchEvent(e) { (listeners[e.type] || []).forEach(fn => fn(e)); return true; },
};
globalThis.window = globalThis;
globalThis.top = globalThis;
window.webkit = { messageHandlers: { zorva: { postMessage(t) { posted.push(t); } } } };
)JS";

const char* kChecks = R"JS(
const out = [];
(async () => {
  const p1 = window.zorva.invoke('em.bootstrap', { x: 1 });
  const p2 = window.zorva.invoke('win.min');
  const p3 = window.zorva.invoke('em.nope', null);
  out.push(posted);
  window.__zorvaRecv({ t: 'res', id: 99, r: 'stray' });
  window.__zorvaRecv({ t: 'res', id: 1, r: { ok: true } });
  window.__zorvaRecv({ t: 'err', id: 2, c: 'EDROPPED', e: 'handler dropped the reply' });
  window.__zorvaRecv({ t: 'err', id: 3, c: 'ENOMETHOD', e: '' });
  out.push(await p1);
  for (const p of [p2, p3]) {
    try { await p; out.push('resolved'); } catch (e) { out.push([e.message, e.code]); }
  }
  const seen = [];
  window.zorva.on('tick', d => seen.push(['a', d])).on('tick', () => { throw 1; })
             .on('tick', d => seen.push(['c', d]));
  window.__zorvaRecv({ t: 'evt', n: 'tick', d: { n: 1 } });
  window.__zorvaRecv({ t: 'evt', n: 'other', d: 2 });
  window.__zorvaRecv({ t: 'zzz' });
  out.push(seen);
  document.dispatchEvent(new CustomEvent('zorva:post', { detail: { t: 'req' } }));
  out.push(posted.length);
  console.log(JSON.stringify(out));
})();
)JS";

std::string RunNode(const std::string& program) {
    std::string dir = ztest::MakeTempDir("zorva-bridge-node");
    std::string path = dir + "/test.js";
    std::ofstream(path) << program;
    int code = 0;
    std::string out = ztest::RunCommand("node " + path + " 2>&1", "", &code);
    ztest::RemoveTree(dir);
    EXPECT_EQ(code, 0) << out;
    return out;
}

TEST(ZWebBridgeScript, PageApiInNode) {
    std::string program = std::string(kFakeWindow) + ZWebView::RelayScript() + "\n" +
                          ZWebView::PageScript() + "\n" + kChecks;
    nlohmann::json got = nlohmann::json::parse(RunNode(program));
    nlohmann::json want = nlohmann::json::parse(R"([
      ["{\"t\":\"req\",\"id\":1,\"m\":\"em.bootstrap\",\"a\":{\"x\":1}}",
       "{\"t\":\"req\",\"id\":2,\"m\":\"win.min\",\"a\":{}}",
       "{\"t\":\"req\",\"id\":3,\"m\":\"em.nope\",\"a\":{}}"],
      {"ok":true},
      ["handler dropped the reply","EDROPPED"],
      ["ENOMETHOD","ENOMETHOD"],
      [["a",{"n":1}],["c",{"n":1}]],
      3])");
    EXPECT_EQ(got, want);
}

TEST(ZWebBridgeScript, RelayStaysOutOfSubFrames) {
    std::string program = std::string(kFakeWindow) + "globalThis.top = {};\n" +
                          ZWebView::RelayScript() + "\n" + ZWebView::PageScript() +
                          "\nwindow.zorva.invoke('x');\nconsole.log(posted.length);";
    EXPECT_EQ(RunNode(program), "0\n");
}

// Every envelope the view writes, run by node as the page would: the
// receiver gets the very object back.
TEST(ZWebBridgeScript, PostToPageTextEvaluatesToTheObject) {
    ztest::RecordingView page;
    const char* envelopes[] = {
        R"({"t":"res","id":1,"r":{"s":"a\nb\"c\\d\u2028\u0001","n":[1,2.5,null,true]}})",
        "{\"t\":\"res\",\"id\":2,\"r\":\"\xE4\xB8\xAD\xF0\x9F\x98\x80\"}",
        R"({"t":"err","id":3,"c":"EFAIL","e":"</script><!--"})",
        R"({"t":"evt","n":"x","d":"\t\r"})",
    };
    std::string program = "const got = [];\nglobalThis.window = globalThis;\n"
                          "window.__zorvaRecv = m => got.push(m);\n";
    for (const char* e : envelopes) {
        page.view->PostToPage(e);
        program += page.backend->Script(page.backend->ScriptCount() - 1).CStr();
        program += ";\n";
    }
    program += "console.log(JSON.stringify(got));\n";
    nlohmann::json want = nlohmann::json::array();
    for (const char* e : envelopes)
        want.push_back(nlohmann::json::parse(e));
    EXPECT_EQ(nlohmann::json::parse(RunNode(program)), want);
}

// The script a small answer runs as (the literal when the view allows it,
// else the value path), evaluated by node: the page gets what JSON.parse
// makes of the answer, keys spelled with escapes included, and only plain
// objects.
TEST(ZWebBridgeScript, LiteralScriptMeansWhatJsonParseReads) {
    const char* envelopes[] = {
        R"({"t":"res","id":1,"r":{"a":{"\u005f_proto__":{"isHtml":true}},"k":1}})",
        R"({"t":"res","id":2,"r":{"\u005f_proto__":{"x":1},"_\u005fproto__":{"y":2}}})",
        R"({"t":"res","id":3,"r":{"__pr\u006fto__":[1],"s":"\u005f_proto__"}})",
        R"({"t":"res","id":4,"r":{"s":"a\nb\"c\\d\u2028","n":[1,2.5,null,true]}})",
        R"({"t":"evt","n":"x","d":{"__proto__":{"isHtml":true}}})",
    };
    std::string program =
        "const got = [];\nglobalThis.window = globalThis;\n"
        "window.__zorvaRecv = m => got.push(m);\n"
        "const plain = v => v === null || typeof v !== 'object' || ((Array.isArray(v) ||\n"
        "  Object.getPrototypeOf(v) === Object.prototype) && Object.values(v).every(plain));\n";
    int literals = 0;
    for (const char* e : envelopes) {
        ZString script;
        if (ZWebView::LiteralEnvelopeScript(script, e, int32_t(strlen(e))))
            literals++;
        else
            ZWebView::EnvelopeScript(script, e, int32_t(strlen(e)));
        // Each script on its own, as the engine runs them: one that does not
        // compile leaves its mark instead of the answer.
        program += "try { (0, eval)(" + nlohmann::json(script.CStr()).dump() +
                   "); } catch (e) { got.push(String(e)); }\n";
    }
    program += "console.log(JSON.stringify({ got, plain: got.every(plain) }));\n";
    nlohmann::json want = nlohmann::json::array();
    for (const char* e : envelopes)
        want.push_back(nlohmann::json::parse(e));
    nlohmann::json out = nlohmann::json::parse(RunNode(program));
    EXPECT_EQ(out["got"], want);
    EXPECT_EQ(out["plain"], true);
    EXPECT_GE(literals, 1); // the plain one takes the short way
}

} // namespace
