/*
 * Builds mail-provider presets from a fixed table and either prints them as JSON or picks one for
 * a typed address. Both paths copy a table row through FillPreset. Detection tries the providers'
 * own domains first, then the aliases, and ends at the "custom" row, so an address always gets
 * some preset. The table and its aliases are only read here.
 */
#include "EMProviderPresets.h"

#include <cstring>

#include "EMNetworkError.h"
#include "EMProviderTable.h"
#include "ZJson.h"

namespace {

const char* ProtoName(int32_t proto) {
    return proto == 1 ? "POP3" : "IMAP4rev1";
}

const char* MechName(int32_t mech) {
    switch (mech) {
    case 1:
        return "LOGIN";
    case 2:
        return "CRAM-MD5";
    case 3:
        return "SCRAM-SHA-256";
    case 4:
        return "XOAUTH2";
    default:
        return "PLAIN";
    }
}

// Sets every field AppendPresetJson prints, so the one object ProvidersJson reuses carries nothing
// over from the row before. The incoming protocol, port and security are the same for every row;
// only the host comes from the table.
void FillPreset(const EMProviderRow& row, EMProviderPreset& out) {
    out.id.AssignCString(row.id);
    out.name.AssignCString(row.name);
    out.domainSuffix.AssignCString(row.domainSuffix);
    out.recvProto = 0;
    out.recvHost.AssignCString(row.recvHost);
    out.recvPort = 993;
    out.recvSecurity = 0;
    out.smtpHost.AssignCString(row.smtpHost);
    out.smtpPort = row.smtpPort;
    out.smtpSecurity = row.smtpSecurity;
    out.saslMech = row.saslMech;
    out.notes.AssignCString(row.notes);
}

// The address's domain: lower-cased, after the first "@" (all of it when
// there is none), ASCII blanks trimmed.
ZString DomainOf(const char* address) {
    ZString domain = ZString::FromCString(address ? address : "");
    domain.MakeLower();
    int32_t at = domain.FindChar('@');
    if (at >= 0) domain.Mid(domain, at + 1);
    domain.Trim();
    return domain;
}

} // namespace

void EMProtocol::AppendPresetJson(ZString& out, const EMProviderPreset& p) {
    ZString id, name, domain, recvHost, smtpHost, notes, object;
    // The texts are pasted between quotes below, so a quote or backslash left unescaped would
    // break the JSON. The literals of ProtoName and MechName need no escaping.
    ZJsonEscapeText(id, p.id);
    ZJsonEscapeText(name, p.name);
    ZJsonEscapeText(domain, p.domainSuffix);
    ZJsonEscapeText(recvHost, p.recvHost);
    ZJsonEscapeText(smtpHost, p.smtpHost);
    ZJsonEscapeText(notes, p.notes);
    ZString::Format(
        object,
        "{\"id\":\"%s\",\"name\":\"%s\",\"domainSuffix\":\"%s\",\"recvProto\":%d,"
        "\"recvProtoName\":\"%s\",\"recvHost\":\"%s\",\"recvPort\":%u,\"recvSecurity\":%d,"
        "\"recvSecurityName\":\"%s\",\"smtpHost\":\"%s\",\"smtpPort\":%u,\"smtpSecurity\":%d,"
        "\"smtpSecurityName\":\"%s\",\"saslMech\":%d,\"saslMechName\":\"%s\",\"notes\":\"%s\"}",
        id.CStr(), name.CStr(), domain.CStr(), p.recvProto, ProtoName(p.recvProto), recvHost.CStr(),
        unsigned(p.recvPort), p.recvSecurity, EMProtocol::SecurityName(p.recvSecurity),
        smtpHost.CStr(), unsigned(p.smtpPort), p.smtpSecurity,
        EMProtocol::SecurityName(p.smtpSecurity), p.saslMech, MechName(p.saslMech), notes.CStr());
    out.Append(object);
}

void EMProtocol::ProvidersJson(ZString& out) {
    out.Clear();
    out.AppendChar('[');
    EMProviderPreset preset;
    for (int32_t i = 0; i < kEMProviderCount; i++) {
        if (i > 0) out.AppendChar(',');
        FillPreset(kEMProviderRows[i], preset);
        AppendPresetJson(out, preset);
    }
    out.AppendChar(']');
}

bool EMProtocol::AutoDetectProvider(const char* address, EMProviderPreset* out) {
    if (!out) return false;
    ZString domain = DomainOf(address);
    if (!domain.IsEmpty()) {
        for (int32_t i = 0; i < kEMProviderCount; i++) {
            // Whole domains are compared, so a subdomain such as "mail.example.org" does not match
            // a row for "example.org".
            if (domain.Compare(kEMProviderRows[i].domainSuffix) == 0) {
                FillPreset(kEMProviderRows[i], *out);
                return true;
            }
        }
        for (const EMProviderAlias& alias : kEMProviderAliases) {
            const EMProviderRow* row = EMProviderRowById(alias.id);
            // An alias whose id has no row is skipped, and the search goes on with the next alias.
            if (!row || domain.Compare(alias.domain) != 0) continue;
            FillPreset(*row, *out);
            // The hosts stay the provider's; only the domain shown is the one the user typed.
            out->domainSuffix = domain;
            return true;
        }
    }
    // The table must keep a row with the id "custom": the lookup is dereferenced without a null
    // test.
    FillPreset(*EMProviderRowById("custom"), *out);
    if (domain.IsEmpty()) return true;
    out->domainSuffix = domain;
    // For "example.org" this gives "imap.example.org" and "smtp.example.org"; ports, security and
    // mechanism stay as FillPreset set them.
    out->recvHost = ZString::FromCString("imap.") + domain;
    out->smtpHost = ZString::FromCString("smtp.") + domain;
    return true;
}
