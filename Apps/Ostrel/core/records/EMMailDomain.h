// The mail domain this program puts into the ids it makes up: generated
// Message-IDs, the fallback calendar UID and the default UIDs of new events.
// Changing it here changes all of them together.
#pragma once

inline constexpr char kEMMailDomain[] = "mail.brenlow.app";
