// A store with one account and invitations imported from files into its
// inbox, as a user's mail is, with the card the page shows of each and the
// store's answer to it.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "EMStoreFixture.h"

namespace emstoretest {

// 10 Jan 2027 09:00 and 12 Jan 2027 15:00, UTC.
inline constexpr int64_t kJan10At9 = 1799571600;
inline constexpr int64_t kJan12At15 = 1799766000;

struct InvitationSpec {
    std::string uid = "weekly-sync-42@other.test"; // empty: no UID line
    std::string method = "REQUEST";                // empty: no METHOD line
    std::string sequence;                          // empty: no SEQUENCE line
    std::string stamp = "20270101T080000Z";
    std::string start = "20270110T090000Z";
    std::string end = "20270110T100000Z";
    std::string title = "Weekly sync";
    std::string status = "CONFIRMED";
    std::string from = "carol@other.test";
    std::string subject = "Invitation: Weekly sync";
    std::string description; // empty: no DESCRIPTION line
    std::string location;    // empty: "Room" and the start's day
    std::string zone;        // a VTIMEZONE before the event; empty: none
    std::string tzid;        // the start's and end's TZID; empty: none
    std::string alarm;       // a VALARM's DESCRIPTION after the event's; empty: none
};

// A message with a text part and the invitation as its text/calendar part.
std::string InvitationEml(const InvitationSpec& i);

// The settings as the build before events knew where they came from wrote
// them: without the events' origin, source message, given UID, what the
// organiser sent and what follows the organiser; without their version
// too (withVersion false), as the builds before that.
std::string EarlierBuildSettings(const std::string& settings, bool withVersion = true);

class InvitationTest : public StoreTest {
protected:
    void SetUp() override;
    // The message id of the invitation imported into the inbox.
    std::string Import(const InvitationSpec& i);
    std::string FileOf(const std::string& id) { return ReadFile(Path("eml/" + id + ".eml")); }
    // The invitation as the message's details give it to the page.
    nlohmann::json Card(const std::string& id);
    // The answer's result and the refusal's text.
    std::pair<bool, std::string> Answer(const std::string& id, const char* rsvp);
    const EMEvent& Event(int32_t i) { return S().events.items[i]; }
    // The index of the event with the id, or -1.
    int32_t EventIndex(const std::string& id);
    // Opens the store on its files as the build before events knew where
    // they came from wrote them, with the settings then changed by `edit`.
    void ReopenAsEarlierBuild(const std::function<void(nlohmann::ordered_json&)>& edit = {});

private:
    int32_t m_files = 0;
};

} // namespace emstoretest
