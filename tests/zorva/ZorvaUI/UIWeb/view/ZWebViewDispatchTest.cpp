// Requests through the recording backend: which reach a handler, with what
// arguments, and what the page gets back.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ZWebTestView.h"
#include <nlohmann/json.hpp>

namespace {

// Posts request texts to a view with a recording backend and checks what the handlers receive and
// which envelopes go back. The small handlers below each show one way to treat a reply token:
// answer, answer twice, drop, keep, or pass a given text through. The fixture binds win.min to
// Record, and this struct collects its arguments and holds a kept token. Later tests cover page
// commits, loading and process end, and the last group checks the escaping and UTF-8 repair that
// envelopes go through on their way to the page.
struct DispatchCalls {
    std::vector<std::string> args;
    ZWebReply kept;
};

void Record(const char* args, ZWebReply* reply, void* user) {
    static_cast<DispatchCalls*>(user)->args.push_back(args);
    reply->Resolve("{\"ok\":true}");
    reply->Release();
}

// The first answer wins; the later error and result are ignored, so the page sees just the 1.
void AnswerTwice(const char* args, ZWebReply* reply, void* user) {
    reply->Resolve("1");
    reply->Reject("EFAIL", "late");
    reply->Resolve("2");
    reply->Release();
}

// Releasing the last token without an answer makes the view send EDROPPED, so the page is not left
// waiting.
void Drop(const char* args, ZWebReply* reply, void* user) {
    reply->Release();
}

// Assign adds a second token for the same request, so releasing the first does not count as
// dropping it.
void DispatchKeep(const char* args, ZWebReply* reply, void* user) {
    static_cast<DispatchCalls*>(user)->kept.Assign(*reply);
    reply->Release();
}

// Passes user on as the result, so it has to point to JSON text. The callers' const_cast is there
// just to fit the void pointer; the text is not written to.
void ResolveRaw(const char* args, ZWebReply* reply, void* user) {
    reply->Resolve(static_cast<const char*>(user));
    reply->Release();
}

struct Dispatch : ::testing::Test {
    ztest::RecordingView page;
    DispatchCalls calls;
    void SetUp() override { page.view->Bind("win.min", Record, &calls); }
};

// A request needs t equal to req at the top level and a numeric id of 0 or more; the t inside "a"
// in one row does not count. Anything else is dropped silently, even when it has an id. Arguments
// that are not an object reach the handler as {}, while an object is passed on as its own text.
TEST_F(Dispatch, WhichRequestsReachTheHandler) {
    struct Case {
        const char* text;
        const char* args; // null: dropped without an answer
    } cases[] = {
        {R"({"t":"req","id":0,"m":"win.min"})", "{}"},
        {R"({"t":"req","id":1,"m":"win.min","a":[1,2]})", "{}"},
        {R"({"t":"req","id":2,"m":"win.min","a":"text"})", "{}"},
        {R"({"t":"req","id":3,"m":"win.min","a":{"x":{"y":1}}})", R"({"x":{"y":1}})"},
        {R"({"t":"req","id":"4","m":"win.min"})", nullptr},
        {R"({"id":5,"m":"win.min","a":{"t":"req"}})", nullptr},
        {R"({"t":"res","id":6,"m":"win.min"})", nullptr},
        {R"({"t":"req","id":-1,"m":"win.min"})", nullptr},
        {R"(["t","req"])", nullptr},
    };
    for (const Case& c : cases) {
        calls.args.clear();
        // Each row counts scripts from zero, so those of the row before have to go.
        page.backend->TakeScripts();
        page.backend->Post(c.text);
        if (c.args == nullptr) {
            EXPECT_TRUE(calls.args.empty()) << c.text;
            EXPECT_EQ(page.backend->ScriptCount(), 0) << c.text;
            continue;
        }
        ASSERT_EQ(calls.args.size(), 1u) << c.text;
        EXPECT_EQ(calls.args[0], c.args);
        ASSERT_EQ(page.backend->ScriptCount(), 1);
        EXPECT_EQ(page.Envelope(0)["t"], "res");
        EXPECT_EQ(page.Envelope(0)["r"]["ok"], true);
    }
}

TEST_F(Dispatch, AnswersAndErrors) {
    page.view->Bind("twice", AnswerTwice, nullptr);
    page.view->Bind("drop", Drop, nullptr);
    page.backend->Post(R"({"t":"req","id":7,"m":"nope"})");
    page.backend->Post(R"({"t":"req","id":8,"m":"twice"})");
    page.backend->Post(R"({"t":"req","id":9,"m":"drop"})");
    // The three answers have to come in the order of the requests, each with its own id.
    nlohmann::json want = nlohmann::json::parse(R"([
        {"t":"err","id":7,"c":"ENOMETHOD","e":"no such method"},
        {"t":"res","id":8,"r":1},
        {"t":"err","id":9,"c":"EDROPPED","e":"handler dropped the reply"}])");
    EXPECT_EQ(page.Envelopes(), want);
    // Checks the script text itself: the envelope is JSON inside a JavaScript string, so each of
    // its quotes carries a backslash that JSON.parse no longer sees.
    EXPECT_EQ(page.backend->Script(0),
              ZString::FromCString(R"(window.__zorvaRecv(JSON.parse("{\"t\":\"err\",\"id\":7,)"
                                   R"(\"c\":\"ENOMETHOD\",\"e\":\"no such method\"}")))"));
}

TEST_F(Dispatch, KeptTokenAnswersLater) {
    page.view->Bind("keep", DispatchKeep, &calls);
    page.backend->Post(R"({"t":"req","id":11,"m":"keep"})");
    EXPECT_EQ(page.backend->ScriptCount(), 0);
    ZWebReply copy;
    // Two tokens now share request 11. Releasing the first sends nothing, and EDROPPED goes out
    // when the second and last one is released.
    copy.CopyConstruct(calls.kept);
    calls.kept.Release();
    EXPECT_EQ(page.backend->ScriptCount(), 0);
    copy.Release();
    ASSERT_EQ(page.backend->ScriptCount(), 1);
    EXPECT_EQ(page.Envelope(0)["c"], "EDROPPED");
    EXPECT_EQ(ZWebReply::LiveCount(), 0);
}

TEST_F(Dispatch, ResultTextsPassThroughEscapedOnce) {
    // The C++ literal holds JSON that is already escaped. It goes into the envelope unchanged and
    // is escaped once more for the script, so after both are undone the page has a real line
    // break, quotes and one backslash.
    const char* result = "{\"s\":\"line\\nbreak \\\"q\\\" \\\\ \xE4\xB8\xAD\"}";
    page.view->Bind("raw", ResolveRaw, const_cast<char*>(result));
    page.backend->Post(R"({"t":"req","id":12,"m":"raw"})");
    EXPECT_EQ(page.Envelope(0)["r"]["s"], "line\nbreak \"q\" \\ \xE4\xB8\xAD");
}

TEST_F(Dispatch, InvalidUtf8NeverReachesTheEngine) {
    page.view->Bind("bad", ResolveRaw, const_cast<char*>("\"a\xFF\xC3z\""));
    page.backend->Post(R"({"t":"req","id":13,"m":"bad"})");
    // The \xFF and the \xC3 that has no second byte are each replaced by U+FFFD, and the z after
    // them survives.
    EXPECT_EQ(page.Envelope(0)["r"], "a\xEF\xBF\xBD\xEF\xBF\xBDz");
}

TEST_F(Dispatch, BindReplacesAndStopsAtTheLimit) {
    page.view->Bind("win.min", ResolveRaw, const_cast<char*>("\"second\""));
    // Binding a name again swaps its handler and takes no new place.
    EXPECT_EQ(page.view->MethodCount(), 1);
    for (int i = 0; i < 300; ++i) {
        page.view->Bind(("m" + std::to_string(i)).c_str(), Record, &calls);
    }
    // The win.min method holds one place, so m255 would be the 257th name. It does not fit and
    // answers ENOMETHOD below, while the methods bound earlier keep working.
    EXPECT_EQ(page.view->MethodCount(), ZWebView::kMaxMethods);
    page.backend->Post(R"({"t":"req","id":1,"m":"win.min"})");
    page.backend->Post(R"({"t":"req","id":2,"m":"m255"})");
    EXPECT_EQ(page.Envelope(0)["r"], "second");
    EXPECT_EQ(page.Envelope(1)["c"], "ENOMETHOD");
}

// Whether a request is answered depends on the URI committed last. All steps use one view, so each
// also shows that the state of the step before is gone: index.html is answered again after two
// pages that were not. Its query string makes no difference.
TEST_F(Dispatch, TrustFollowsTheCommittedPage) {
    const char* request = R"({"t":"req","id":1,"m":"win.min"})";
    struct Step {
        const char* uri;
        bool answered;
    } steps[] = {
        {"file:///opt/ostrel/web/index.html?v=1", true},
        {"about:blank", false},
        {"zorva:///", true},
        {"file:///tmp/evil.html", false},
        {"http://localhost:8080/", false},
        {"file:///opt/ostrel/web/index.html", true},
    };
    for (const Step& s : steps) {
        page.backend->TakeScripts();
        page.backend->Commit(s.uri);
        page.backend->Post(request);
        // A request from a page that may not call gets no error envelope either.
        EXPECT_EQ(page.backend->ScriptCount(), s.answered ? 1 : 0) << s.uri;
    }
}

// Shot mode waits on this: a new document is not loaded until its own load
// finishes, whatever the one before it did.
TEST_F(Dispatch, LoadedUntilTheNextCommit) {
    EXPECT_FALSE(page.view->IsLoaded());
    page.backend->Commit("file:///opt/ostrel/web/index.html");
    EXPECT_FALSE(page.view->IsLoaded());
    page.backend->FinishLoad();
    EXPECT_TRUE(page.view->IsLoaded());
    // The same file with another query is still a new document, so the loaded state has to fall
    // back to false.
    page.backend->Commit("file:///opt/ostrel/web/index.html?v=2");
    EXPECT_FALSE(page.view->IsLoaded());
    page.backend->FinishLoad();
    EXPECT_TRUE(page.view->IsLoaded());
}

// The user pointer is an int that counts the calls.
void CountGone(void* user) {
    ++*static_cast<int*>(user);
}

// A page loaded again after its process ended starts its request ids
// over: an answer still owed to the old page must not reach the new one.
TEST_F(Dispatch, AnEndedPageProcessTakesItsOwedAnswersAlong) {
    int gone = 0;
    page.view->SetProcessGoneCallback(CountGone, &gone);
    page.view->Bind("keep", DispatchKeep, &calls);
    page.backend->Commit("file:///opt/ostrel/web/index.html");
    page.backend->FinishLoad();
    // The handler keeps the token, so the old page is still owed an answer with id 1 when its
    // process ends.
    page.backend->Post(R"({"t":"req","id":1,"m":"keep"})");
    page.backend->EndProcess();
    EXPECT_EQ(gone, 1);
    EXPECT_FALSE(page.view->IsLoaded());
    // Resolving after the end must send nothing, because the new page may already use id 1 for
    // something else.
    calls.kept.Resolve("\"late\"");
    calls.kept.Release();
    EXPECT_EQ(page.backend->ScriptCount(), 0);
    // Reuses id 1 as a restarted page would. The single script has to be the answer from win.min
    // and not "late".
    page.backend->Post(R"({"t":"req","id":1,"m":"win.min"})");
    ASSERT_EQ(page.backend->ScriptCount(), 1);
    EXPECT_EQ(page.Envelope(0)["r"], nlohmann::json::parse(R"({"ok":true})"));
}

// A null name becomes an empty one, and a null or empty payload is sent as null, so the envelope
// stays valid JSON. The name is escaped, but the payload is inserted as JSON.
TEST_F(Dispatch, EventsAndEnvelopes) {
    page.view->EmitEvent("ostrel.launchPending", "{}");
    page.view->EmitEvent(nullptr, nullptr);
    page.view->EmitEvent("n\"q", "");
    nlohmann::json want = nlohmann::json::parse(R"([
        {"t":"evt","n":"ostrel.launchPending","d":{}},
        {"t":"evt","n":"","d":null},
        {"t":"evt","n":"n\"q","d":null}])");
    EXPECT_EQ(page.Envelopes(), want);
}

TEST(ZWebViewEscape, Table) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", "plain"},
        {"q\"b\\", "q\\\"b\\\\"},
        {"\n\r\t", "\\n\\r\\t"},
        {"\x01\x1f", "\\u0001\\u001F"},
        {"/\x7f\xE4\xB8\xAD", "/\x7f\xE4\xB8\xAD"},
        {"", ""},
    };
    for (const Case& c : cases) {
        ZString out;
        ZWebView::AppendJsonEscaped(out, c.in);
        EXPECT_STREQ(out.CStr(), c.out) << c.in;
    }
}

// The escaper byte by byte, as the fast path must write it.
std::string PlainEscape(const std::string& in) {
    std::string out;
    // The bytes have to be unsigned: where char is signed, 0x80 and above would be negative and
    // fall into the control branch.
    for (unsigned char c : in) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20) {
            // The escape is six characters and a closing zero, seven bytes in all.
            char unit[8];
            snprintf(unit, sizeof unit, "\\u%04X", c);
            out += unit;
        } else {
            out += char(c);
        }
    }
    return out;
}

TEST(ZWebViewEscape, BlockPathMatchesThePlainEscapeOnRandomText) {
    // Mostly plain runs with escapes, controls and high bytes mixed in, at
    // lengths around the 16-byte blocks, appended after existing text.
    std::mt19937 random(45);
    // The length is given so that all 11 bytes are taken; the draw below picks evenly among them.
    const std::string specials = std::string("\"\\\n\r\t\x01\x1F\x7F\x80\xE4\xFF", 11);
    for (int round = 0; round < 3000; ++round) {
        std::string in(size_t(random() % 80), 'a');
        // Sets how many of 16 draws give a special byte. With 3, draws 0 to 2 are special, 15 is
        // any byte but zero, and the other 12 are printable. With 0, long plain runs are likely.
        int density = int(random() % 4);
        for (char& c : in) {
            uint32_t pick = random() % 16;
            if (pick < uint32_t(density))
                c = specials[random() % specials.size()];
            else if (pick == 15)
                c = char(1 + random() % 255);
            else
                c = char(' ' + random() % 95);
        }
        ZString out = ZString::FromCString("head:");
        ZWebView::AppendJsonEscapedData(out, in.data(), int32_t(in.size()));
        // Both sides are compared by length and not up to a zero byte, so extra bytes after the
        // text would show.
        ASSERT_EQ(std::string(out.CStr(), size_t(out.Length())), "head:" + PlainEscape(in))
            << "round " << round;
    }
}

TEST(ZWebViewEscape, EnvelopeScriptMatchesTheEscapedText) {
    // The raw string holds backslashes that belong to the envelope's own escaping, so the script
    // has to double them. The 5000 plain characters added below make a run far longer than one
    // block.
    std::string envelope = R"({"t":"res","id":1,"r":"a\"b\n)";
    envelope += std::string(5000, 'x') + "\xE4\xB8\xAD\"}";
    ZString script;
    ZWebView::EnvelopeScript(script, envelope.data(), int32_t(envelope.size()));
    EXPECT_EQ(std::string(script.CStr(), size_t(script.Length())),
              "window.__zorvaRecv(JSON.parse(\"" + PlainEscape(envelope) + "\"))");
}

TEST(ZWebViewEscape, PostToPageTakesExactlyItsLength) {
    ztest::RecordingView page;
    // The 27 bytes include a zero in the middle of the name; a length taken up to that zero would
    // cut the envelope there.
    const std::string withNul("{\"t\":\"evt\",\"n\":\"x\0y\",\"d\":1}", 27);
    page.view->PostToPage(withNul.data(), int32_t(withNul.size()));
    const char* longer = "{\"t\":\"evt\",\"n\":\"z\",\"d\":2}, not this";
    // The first 25 bytes end at the closing brace. Reading further would add the trailing words
    // and break the parse on the page.
    page.view->PostToPage(longer, 25);
    ASSERT_EQ(page.backend->ScriptCount(), 2);
    // The zero byte arrives as U+FFFD, like a byte that is not valid UTF-8.
    EXPECT_EQ(page.Envelope(0)["n"], "x\xEF\xBF\xBDy");
    EXPECT_EQ(page.Envelope(1)["d"], 2);
}

// A sequence cut short gives one replacement for the bytes it has, while an encoded surrogate
// gives one for each of its three bytes. In the last row the literal is split before b, because b
// is a hex digit and would be read as part of the escape.
TEST(ZWebViewEscape, MakeValidUtf8) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"ok \xE4\xB8\xAD", "ok \xE4\xB8\xAD"},
        {"\xFF", "\xEF\xBF\xBD"},
        {"a\xE4\xB8", "a\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // encoded surrogate
        {std::string("a\0b", 3), "a\xEF\xBF\xBD"
                                 "b"},
    };
    for (const Case& c : cases) {
        // Built with a length, so the zero byte in the last row is part of the text and gets
        // replaced.
        ZString text = ZString::FromData(c.in.data(), int32_t(c.in.size()));
        ZWebView::MakeValidUtf8(text);
        EXPECT_EQ(std::string(text.CStr(), size_t(text.Length())), c.out);
    }
}

} // namespace
