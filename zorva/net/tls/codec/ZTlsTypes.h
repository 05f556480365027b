// Code points of the TLS 1.3 wire format that the client and its tests
// name: handshake message types, extension types, record content types,
// cipher suites, groups and signature schemes.
#pragma once

#include <cstdint>

namespace ZTlsType {

// Handshake messages.
constexpr uint8_t kClientHello = 1;
constexpr uint8_t kServerHello = 2;
constexpr uint8_t kNewSessionTicket = 4;
constexpr uint8_t kEncryptedExtensions = 8;
constexpr uint8_t kCertificate = 11;
constexpr uint8_t kCertificateRequest = 13;
constexpr uint8_t kCertificateVerify = 15;
constexpr uint8_t kFinished = 20;
constexpr uint8_t kKeyUpdate = 24;
// The stand-in for the first ClientHello in the transcript after a
// HelloRetryRequest.
constexpr uint8_t kMessageHash = 254;

// Extensions.
constexpr uint16_t kServerName = 0;
constexpr uint16_t kStatusRequest = 5;
constexpr uint16_t kSupportedGroups = 10;
constexpr uint16_t kSignatureAlgorithms = 13;
constexpr uint16_t kAlpn = 16;
constexpr uint16_t kPreSharedKey = 41;
constexpr uint16_t kSupportedVersions = 43;
constexpr uint16_t kCookie = 44;
constexpr uint16_t kPskKeyExchangeModes = 45;
constexpr uint16_t kKeyShare = 51;

// Record content types.
constexpr uint8_t kChangeCipherSpec = 20;
constexpr uint8_t kAlert = 21;
constexpr uint8_t kHandshake = 22;
constexpr uint8_t kApplicationData = 23;

// Alert descriptions the client acts on.
constexpr uint8_t kCloseNotify = 0;
constexpr uint8_t kUserCanceled = 90;

// Versions, suites, groups.
constexpr uint16_t kTls12 = 0x0303;
constexpr uint16_t kTls13 = 0x0304;
constexpr uint16_t kAes128GcmSha256 = 0x1301;
constexpr uint16_t kAes256GcmSha384 = 0x1302;
constexpr uint16_t kChaCha20Poly1305Sha256 = 0x1303;
constexpr uint16_t kSecp256r1 = 0x0017;
constexpr uint16_t kSecp384r1 = 0x0018;
constexpr uint16_t kSecp521r1 = 0x0019;
constexpr uint16_t kX25519 = 0x001D;
constexpr uint16_t kX25519MlKem768 = 0x11EC;

// Signature schemes.
constexpr uint16_t kEcdsaSecp256r1Sha256 = 0x0403;
constexpr uint16_t kEcdsaSecp384r1Sha384 = 0x0503;
constexpr uint16_t kEcdsaSecp521r1Sha512 = 0x0603;
constexpr uint16_t kRsaPssRsaeSha256 = 0x0804;
constexpr uint16_t kRsaPssRsaeSha384 = 0x0805;
constexpr uint16_t kRsaPssRsaeSha512 = 0x0806;
constexpr uint16_t kEd25519 = 0x0807;

} // namespace ZTlsType
