// Messages as python's email package (and icalendar, for invitations)
// reads them: subject, addresses, bodies, attachment digests, defects.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "EMMessage.h"

namespace emstoretest {

// One object per message of raw bytes (see data/read_mail.py).
nlohmann::json ReadMail(const std::vector<std::string>& raws);
// The records as EMMime::BuildEml writes them, read back.
nlohmann::json ReadBuilt(const EMMessage* messages, int32_t count);

} // namespace emstoretest
