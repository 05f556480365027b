// Message reading, ours against GMime 3 on the same corpus, in messages per
// second, and on one message below a header block of 10,000 fields. Both sides walk every part and
// decode every body: GMime writes each part's decoded content to a memory stream and converts text
// parts to UTF-8; ours fills the record (bodies converted, attachments decoded, hashed and
// re-encoded).
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <gmime/gmime.h>

#include "EMMimeReader.h"
#include "EMMimeWriter.h"
#include "ZBenchRatio.h"

namespace {

// Passes the byte count explicitly, so a zero byte inside s would not cut the text short. The
// count is narrowed to int32_t, which the short strings made here stay far below.
ZString Z(const std::string& s) {
    return ZString::FromData(s.data(), int32_t(s.size()));
}

// Fills n bytes from a linear congruential generator, so the same seed gives the same attachment
// on every run. Unsigned arithmetic wraps at 32 bits, which the sequence relies on.
std::string Blob(size_t n, unsigned seed) {
    std::string out(n, '\0');
    for (size_t i = 0; i < n; i++) {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23 of the state, because the low bits of such a generator repeat after
        // a short cycle. From seed 0 the states are 12345 and 3554416254, which give the bytes 0
        // and 220.
        out[i] = char(seed >> 16);
    }
    return out;
}

// Mail as it arrives: mostly text and HTML, some with attachments or an
// invitation, some in GBK with quoted-printable.
const std::vector<std::string>& Corpus() {
    // The static is filled once, on the first call, so both benchmarks read identical bytes. They
    // call Corpus() before their timed loops, which keeps the building out of the measurement.
    static std::vector<std::string> corpus = [] {
        std::vector<std::string> v;
        for (int i = 0; i < 200; i++) {
            EMMessage m;
            m.fromName = Z("发件人 " + std::to_string(i));
            m.fromAddr = Z("sender" + std::to_string(i) + "@example.cn");
            m.toList = Z("team@example.org");
            m.subject = Z("Re: 季度报告 #" + std::to_string(i));
            m.dateSec = 1797220800 + i * 61;
            std::string text;
            // Gives 10 to 49 lines: message 0 has 10, message 39 has 49 and message 40 starts
            // again at 10.
            for (int line = 0; line < 10 + i % 40; line++)
                text += "第 " + std::to_string(line) + " 行: figures for the quarter, see below.\n";
            m.textBody = Z(text);
            if (i % 3 == 0) m.htmlBody = Z("<div><p>" + text + "</p></div>");
            // The three conditions overlap on purpose-free arithmetic alone: 67 messages get HTML,
            // 50 an attachment and 20 an invitation, and numbers 0, 60, 120 and 180 carry all
            // three.
            if (i % 4 == 0) {
                EMAttachment& a = m.attachments[m.attachmentCount++];
                a.fileName = Z("report-" + std::to_string(i) + ".pdf");
                a.mimeType = Z("application/pdf");
                // Sizes grow with the message number, from 2,000 bytes at i = 0 to 21,012 at i =
                // 196, the last multiple of 4.
                std::string data = Blob(2000 + size_t(i) * 97, unsigned(i));
                a.dataBase64 = ZBytes::FromData(data.data(), uint32_t(data.size())).ToBase64();
            }
            if (i % 10 == 0) {
                m.hasCalendarInvite = true;
                m.icsRaw = Z("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:周会\r\nEND:VEVENT\r\n"
                             "END:VCALENDAR\r\n");
            }
            // The corpus comes from our own writer, so both parsers are measured on the layout
            // that it produces.
            ZBytes eml = EMMime::BuildEml(m);
            v.emplace_back(reinterpret_cast<const char*>(eml.Data()), size_t(eml.Size()));
        }
        return v;
    }();
    return corpus;
}

void BM_ParseEml_ours(benchmark::State& state) {
    const auto& corpus = Corpus();
    for (auto _ : state) {
        for (const std::string& eml : corpus) {
            // A new record for each message puts its construction and destruction inside the timed
            // work, and nothing is carried over from the message before.
            EMMessage m;
            EMMime::ParseEml(reinterpret_cast<const uint8_t*>(eml.data()), uint32_t(eml.size()), &m,
                             nullptr);
            benchmark::DoNotOptimize(m.textBody.Length());
        }
    }
    // Counts messages, not passes over the corpus: one iteration adds 200 items.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(corpus.size()));
}
BENCHMARK(BM_ParseEml_ours)->Name("ParseEml/ours")->Unit(benchmark::kMillisecond);

// Callback for g_mime_message_foreach, which does the walking itself. Multipart containers are not
// GMimePart objects, so they return at once and their children arrive in calls of their own. The
// sink is the caller's size_t, to which each decoded length is added.
void DecodePart(GMimeObject*, GMimeObject* part, gpointer sink) {
    if (!GMIME_IS_PART(part)) return;
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
    if (content) {
        GMimeStream* out = g_mime_stream_mem_new();
        // Writing through the data wrapper undoes the transfer encoding, so the stream's length is
        // that of the decoded content. The content object still belongs to the part; just the
        // stream is released here.
        g_mime_data_wrapper_write_to_stream(content, out);
        *static_cast<size_t*>(sink) += size_t(g_mime_stream_length(out));
        g_object_unref(out);
    }
    // A text part is also a GMimePart, so it goes through both branches: decoded to the stream
    // above, then converted to UTF-8 here. The returned string is the caller's to free.
    if (GMIME_IS_TEXT_PART(part)) {
        char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
        g_free(text);
    }
}

void BM_ParseEml_peer(benchmark::State& state) {
    // Has to come before any other GMime call. Repeated calls are allowed, as the benchmark
    // function may be entered several times.
    g_mime_init();
    const auto& corpus = Corpus();
    for (auto _ : state) {
        for (const std::string& eml : corpus) {
            // The memory stream takes its own copy of the buffer, so that copy is part of the
            // peer's time.
            GMimeStream* stream = g_mime_stream_mem_new_with_buffer(eml.data(), eml.size());
            GMimeParser* parser = g_mime_parser_new_with_stream(stream);
            GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
            size_t decoded = 0;
            // A message that cannot be constructed adds nothing to decoded. The subject belongs to
            // the message, so it is read before the unref.
            if (message) {
                benchmark::DoNotOptimize(g_mime_message_get_subject(message));
                g_mime_message_foreach(message, DecodePart, &decoded);
                g_object_unref(message);
            }
            benchmark::DoNotOptimize(decoded);
            g_object_unref(parser);
            g_object_unref(stream);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(corpus.size()));
}
BENCHMARK(BM_ParseEml_peer)->Name("ParseEml/peer")->Unit(benchmark::kMillisecond);

// One message below 10,000 relay, authentication and filter fields (1.3
// MB of header block), its own fields and Content-Type last.
const std::string& RelayChain() {
    static std::string eml = [] {
        std::string s;
        // Each field is folded over three lines: a line break followed by a tab continues the
        // field, so a reader has to join lines as well as count fields.
        for (int i = 0; i < 10000; i++)
            s += "Received: from relay" + std::to_string(i) + ".example.net (relay" +
                 std::to_string(i) +
                 ".example.net [10.0.0.1])\r\n\tby mx.example.com with ESMTPS id " +
                 std::to_string(i * 7919) + ";\r\n\tSat, 07 Nov 2026 01:30:00 -0800\r\n";
        // With these fields at the end, a lookup that starts at the top passes all 10,000 Received
        // fields before it finds From or Content-Type.
        s += "From: Ann <ann@example.org>\r\nSubject: late\r\nDate: Sat, 07 Nov 2026 09:30:00 "
             "-0800\r\n"
             "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: "
             "text/plain\r\n"
             "\r\nthe body\r\n--b\r\nContent-Type: application/pdf; name=a.pdf\r\n"
             "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjc=\r\n--b--\r\n";
        return s;
    }();
    return eml;
}

void BM_RelayChain_ours(benchmark::State& state) {
    const std::string& eml = RelayChain();
    for (auto _ : state) {
        EMMessage m;
        EMMime::ParseEml(reinterpret_cast<const uint8_t*>(eml.data()), uint32_t(eml.size()), &m,
                         nullptr);
        benchmark::DoNotOptimize(m.attachmentCount);
    }
    // There is a single message here, so the rate is given in bytes of input instead of messages.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(eml.size()));
}
BENCHMARK(BM_RelayChain_ours)->Name("ParseRelayChain/ours")->Unit(benchmark::kMillisecond);

void BM_RelayChain_peer(benchmark::State& state) {
    g_mime_init();
    const std::string& eml = RelayChain();
    for (auto _ : state) {
        GMimeStream* stream = g_mime_stream_mem_new_with_buffer(eml.data(), eml.size());
        GMimeParser* parser = g_mime_parser_new_with_stream(stream);
        GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
        // Reset for each iteration, since DecodePart adds to it. The walk is the same as in the
        // corpus benchmark: one text part and one base64 attachment are decoded.
        size_t decoded = 0;
        if (message) {
            benchmark::DoNotOptimize(g_mime_message_get_subject(message));
            g_mime_message_foreach(message, DecodePart, &decoded);
            g_object_unref(message);
        }
        benchmark::DoNotOptimize(decoded);
        g_object_unref(parser);
        g_object_unref(stream);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(eml.size()));
}
BENCHMARK(BM_RelayChain_peer)->Name("ParseRelayChain/peer")->Unit(benchmark::kMillisecond);

} // namespace

ZBENCH_RATIO_MAIN()
