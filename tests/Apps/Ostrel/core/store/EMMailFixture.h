// A small mail table for the query, JSON and action tests: twelve messages
// over two accounts, the system folders, a user folder, flags, tags,
// threads by id and by subject, dates around now, two contacts (one VIP).
// Dates are hours before `now`; the table is written straight into the
// store's tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "EMStoreFixture.h"

namespace emstoretest {

// Adds the accounts, contacts and messages m01 ... m12.
void AddMailFixture(int64_t now);

// Runs the query and returns the parsed answer.
nlohmann::json Query(const EMMessageQuery& q);
// The "id" of each item.
std::vector<std::string> Ids(const nlohmann::json& answer);
// The "threadCount" of each item.
std::vector<int> ThreadCounts(const nlohmann::json& answer);

// Reads JSON the way python's json module does, keeping member order:
// python prints [[key, value], ...] for each object. Fails the test on a
// parse error.
nlohmann::json PythonReads(const std::string& text);

} // namespace emstoretest
