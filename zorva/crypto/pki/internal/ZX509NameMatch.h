// Whether one name lies within one name-constraint base, per name form
// (internal to the X.509 code). Names and bases are the GeneralName
// contents; a directory name is a whole Name, header included.
#pragma once

#include <cstdint>

namespace ZX509NameMatch {

// The base with zero or more labels added on the left; a base with a
// leading dot stands for its subdomains only. The empty base holds all.
bool DnsWithin(const uint8_t* name, int32_t n, const uint8_t* base, int32_t bn);
// DnsWithin, or a wildcard name "*.rest" that could stand for a name of
// the base: one label more than "rest".
bool DnsExcluded(const uint8_t* name, int32_t n, const uint8_t* base, int32_t bn);
// An address of 4 or 16 bytes within a base of the address and its mask.
bool IpWithin(const uint8_t* address, int32_t n, const uint8_t* base, int32_t bn);

// A mailbox has an '@' with a non-empty host after the last one.
bool EmailWellFormed(const uint8_t* name, int32_t n);
// A base with an '@' is one mailbox (local part exact, host without
// case); one with a leading dot every host below that domain; any other
// base one host.
bool EmailWithin(const uint8_t* name, int32_t n, const uint8_t* base, int32_t bn);

// A Name spanning exactly `n` bytes: a SEQUENCE of non-empty SETs (at
// most 16 attributes each) of SEQUENCEs of an OID and one value, string
// values decodable in their type.
bool DirectoryWellFormed(const uint8_t* name, int32_t n);
// The base's RDNs are the first RDNs of the name. RDNs are equal when
// their attributes pair up by type and value; string values of the
// directory string types and IA5String compare as their characters with
// ASCII case ignored, leading and trailing white space dropped and inner
// runs of it taken as one space; other values byte for byte, tag
// included. Both must be well formed.
bool DirectoryWithin(const uint8_t* name, int32_t n, const uint8_t* base, int32_t bn);

} // namespace ZX509NameMatch
