// The readers the sync and send jobs decide on, over arbitrary replies: the
// UIDs of UID SEARCH lines (words and ESEARCH ranges), UIDL listings, the SASL line of CAPA and the
// AUTH line of EHLO. Never crash; every value they give must be one the
// input holds and one a later command line can carry.
#include "EMReplyReaders.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) abort();
}

bool Printable(const char* text, size_t length) {
    for (size_t i = 0; i < length; i++)
        if (uint8_t(text[i]) < 0x21 || uint8_t(text[i]) > 0x7E) return false;
    return true;
}

// Each word of a mechanism list is in the input and is found by ListHasWord.
void CheckList(const ZString& list, const std::string& input) {
    Check(list.Length() <= int32_t(input.size()));
    std::string text(list.CStr(), size_t(list.Length()));
    Check(text.find_first_of("\r\n") == std::string::npos);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(at, end - at);
        Check(!word.empty() && input.find(word) != std::string::npos);
        Check(EMProtocol::ListHasWord(list, word.c_str()));
        at = end + 1;
    }
}

void Searches(const std::vector<ZString>& lines, const std::string& input) {
    ZArray uids = {};
    Check(EMProtocol::ParseSearchUids(lines.data(), int32_t(lines.size()), &uids));
    for (uint32_t i = 0; i < uids.count; i++) {
        uint32_t uid = static_cast<uint32_t*>(uids.data)[i];
        Check(uid != 0 && input.find(std::to_string(uid)) != std::string::npos);
    }
    uids.FreeData();
}

// Ranges expand to at most the limit, never to UID 0.
void Esearches(const std::vector<ZString>& lines) {
    constexpr uint32_t kLimit = 4096;
    ZArray uids = {};
    if (EMProtocol::ParseEsearchUids(lines.data(), int32_t(lines.size()), kLimit, &uids)) {
        Check(uids.count <= kLimit);
        for (uint32_t i = 0; i < uids.count; i++)
            Check(static_cast<uint32_t*>(uids.data)[i] != 0);
    }
    uids.FreeData();
}

void Uidls(const ZBytes& body) {
    ZArray entries = {};
    Check(EMProtocol::ParseUidlListing(body, &entries));
    for (uint32_t i = 0; i < entries.count; i++) {
        const auto& e = static_cast<const EMProtocol::EMUidlEntry*>(entries.data)[i];
        size_t length = strnlen(e.uidl, sizeof e.uidl);
        Check(e.number > 0 && length >= 1 && length <= 70 && Printable(e.uidl, length));
    }
    entries.FreeData();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<ZString> lines;
    size_t start = 0;
    for (size_t i = 0; i <= size; i++) {
        if (i < size && data[i] != '\n') continue;
        lines.push_back(ZString::FromData(input.data() + start, int32_t(i - start)));
        start = i + 1;
    }
    ZBytes body = ZBytes::FromData(data, uint32_t(size));
    Searches(lines, input);
    Esearches(lines);
    Uidls(body);
    CheckList(EMProtocol::SmtpAuthMechanisms(lines.data(), int32_t(lines.size())), input);
    CheckList(EMProtocol::Pop3SaslMechanisms(body), input);
    EMProtocol::Pop3HasCapability(body, "UIDL");
    return 0;
}
