// Thread keys of the subjects that mail programs in other languages, list
// servers and counting clients write: each form, in any letter case and
// any order, leaves the subject its thread started with.
#include <gtest/gtest.h>

#include <string>

#include "EMMimeReader.h"
#include "ZTestText.h"

namespace {

using ztest::Str;

TEST(EMMimeThreadKey, PrefixesOfOtherLanguagesCountsAndListTags) {
    const std::pair<const char*, const char*> cases[] = {
        // German, Nordic, French, Italian, Dutch, Polish, Spanish, Portuguese
        {"AW: Änderung Liefertermin", "Änderung Liefertermin"},
        {"WG: AW: Änderung Liefertermin", "Änderung Liefertermin"},
        {"aw: wg: Aw: Änderung Liefertermin", "Änderung Liefertermin"},
        {"SV: Møde i morgen", "Møde i morgen"},
        {"VS: SV: Møde i morgen", "Møde i morgen"},
        {"RE : Réunion", "Réunion"},
        {"TR : RE : Réunion", "Réunion"},
        {"Tr: Réunion", "Réunion"},
        {"RIF: Riunione", "Riunione"},
        {"Antw: Doorst: Vergadering", "Vergadering"},
        {"ANTW: DOORST: Vergadering", "Vergadering"},
        {"Odp: Spotkanie", "Spotkanie"},
        {"RV: RES: ENC: Reunião", "Reunião"},
        // any letter case, any order, blanks before the colon
        {"rE: Fwd : fW: aW :x", "x"},
        {"Re\t: tabbed", "tabbed"},
        // counted forms
        {"Re[2]: Budget", "Budget"},
        {"Re^2: Budget", "Budget"},
        {"RE[12]: AW[3]: Budget", "Budget"},
        {"Re [2] : Budget", "Budget"},
        // full-width colons after any word
        {"AW：答复：季度评审", "季度评审"},
        // a list's tag stays; the prefixes on either side of it go
        {"[dev] Topic", "[dev] Topic"},
        {"[dev] Re: Topic", "[dev] Topic"},
        {"Re: [dev] Topic", "[dev] Topic"},
        {"AW: [dev] AW: Topic", "[dev] Topic"},
        {"[dev] Re: [dev] Topic", "[dev] Topic"},
        {"[Python-Dev] SV: Re[2]: Topic", "[Python-Dev] Topic"},
        {"[dev] Re:", "[dev]"},
        {"[Ext] [dev] Re: Topic", "[dev] Topic"},
        // words that only begin like a prefix, or stand without a colon
        {"Rest of the plan", "Rest of the plan"},
        {"Resume: draft", "Resume: draft"},
        {"Trip: Paris", "Trip: Paris"},
        {"SVG: new icons", "SVG: new icons"},
        {"Re[: odd", "Re[: odd"},
        {"Re^: odd", "Re^: odd"},
        {"Re [x]: odd", "Re [x]: odd"},
        {"Fwd", "Fwd"},
        {"AW", "AW"},
        {"[dev]", "[dev]"},
        {"[no prefix after] Topic", "[no prefix after] Topic"},
        {"[] Re: empty tag", "[] Re: empty tag"},
        {"Re:", "(No Subject)"},
    };
    for (const auto& [subject, key] : cases)
        EXPECT_EQ(Str(EMMime::NormalizeSubject(subject)), key) << subject;
}

// A subject made of many thousand prefixes and tags is read in one pass.
TEST(EMMimeThreadKey, ManyPrefixesStayLinear) {
    std::string subject;
    for (int i = 0; i < 20000; i++)
        subject += i % 3 == 0 ? "AW[2] : " : i % 3 == 1 ? "[list] Re: " : "Sv：";
    subject += "end";
    EXPECT_EQ(Str(EMMime::NormalizeSubject(subject.c_str())), "[list] end");
}

} // namespace
