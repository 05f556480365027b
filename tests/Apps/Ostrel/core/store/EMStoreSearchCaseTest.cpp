// Searching mail not written in English: German, French, Russian and Greek
// keywords find subjects, senders and bodies written in the other letter
// case; Chinese text matches as it is; an accent is no case.
#include "EMStoreFixture.h"

#include <nlohmann/json.hpp>

namespace {

using namespace emstoretest;

// Stores six mails on one account, msg-2001 to msg-2006, and reloads the store before each test.
// The sixth is the counterexample: it spells the German, French and Russian words without their
// accents, so a search that dropped accents would return it beside the real hit.
class EMStoreSearchCase : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        AddAccount("acc-1", "a@x.test");
        struct Mail {
            const char* subject;
            const char* fromName;
            const char* fromAddr;
            const char* body;
        } mail[] = {
            {"Änderung Liefertermin", "Jürgen Müller", "j@firma.test",
             "Bitte die ÄNDERUNG bis Freitag bestätigen."},
            {"Réunion d'ÉTÉ", "Élodie Brûlé", "e@bureau.test",
             "Le compte rendu de la RÉUNION est prêt."},
            {"Отчёт за квартал", "Пётр Иванов", "p@office.test", "ОТЧЁТ ГОТОВ, смотрите вложение."},
            {"季度报告 Q3", "李娜", "li@corp.test", "请查看季度报告。"},
            {"Συνάντηση αύριο", "Νίκος", "n@grafeio.test", "ΤΕΛΙΚΗ ΠΡΟΤΑΣΗ"},
            {"Anderung ohne Umlaut", "Jurgen", "x@firma.test", "Ete, reunion, otchet."},
        };
        // Numbers both the id and the date. The id reads i before the date line increments it, so
        // the first mail is msg-2001 at second 1000 and the last msg-2006 at second 1005.
        int i = 0;
        for (const Mail& k : mail) {
            EMMessage& m = AddMessage("msg-" + std::to_string(2001 + i), "acc-1");
            m.subject = Z(k.subject);
            m.fromName = Z(k.fromName);
            m.fromAddr = Z(k.fromAddr);
            m.textBody = Z(k.body);
            m.dateSec = 1000 + i++;
            ASSERT_TRUE(EMStore::WriteMessageEml(m));
        }
        ASSERT_TRUE(EMStore::Save());
        Restart(); // bodies only in the files, as after any start
    }
    // Runs one query over ALL_MAIL and returns the ids in the order of the answer's items.
    // Ascending date is also the order of the mail table, so several hits would come back in a
    // predictable order.
    std::vector<std::string> Found(const char* keyword, const char* scope) {
        EMMessageQuery q;
        q.folderId = Z("ALL_MAIL");
        q.searchKeyword = Z(keyword);
        q.searchScope = Z(scope);
        q.sortBy = Z("DATE_ASC");
        ZString out;
        EMStore::QueryMessagesJson(out, q);
        nlohmann::json answer = nlohmann::json::parse(Str(out));
        std::vector<std::string> ids;
        for (const nlohmann::json& item : answer["items"])
            ids.push_back(item["id"]);
        return ids;
    }
};

TEST_F(EMStoreSearchCase, KeywordsFindTheOtherCaseInSubjectSenderAndBody) {
    using Ids = std::vector<std::string>;
    // The lists are compared whole, so a surplus hit fails a case just as a missing one does:
    // "réunion" in BODY must give msg-2002 alone, although msg-2006 has "reunion" in its body.
    const Ids de = {"msg-2001"}, fr = {"msg-2002"}, ru = {"msg-2003"}, zh = {"msg-2004"},
              el = {"msg-2005"}, none = {};
    struct Case {
        const char* keyword;
        const char* scope;
        Ids ids;
    } cases[] = {
        {"änderung", "SUBJECT", de},
        {"ÄNDERUNG LIEFERTERMIN", "SUBJECT", de},
        {"änderung", "BODY", de},
        {"BESTÄTIGEN", "BODY", de},
        {"jürgen MÜLLER", "FROM", de},
        {"JÜRGEN", "ALL", de},
        {"été", "SUBJECT", fr},
        {"réunion d'été", "SUBJECT", fr},
        {"réunion", "BODY", fr},
        {"PRÊT", "BODY", fr},
        {"ÉLODIE BRÛLÉ", "FROM", fr},
        {"отчёт", "SUBJECT", ru},
        {"ОТЧЁТ ЗА КВАРТАЛ", "SUBJECT", ru},
        {"отчёт готов", "BODY", ru},
        {"СМОТРИТЕ", "BODY", ru},
        {"пётр", "FROM", ru},
        {"ПЁТР ИВАНОВ", "ALL", ru},
        {"ΣΥΝΆΝΤΗΣΗ", "SUBJECT", el},
        {"τελικη προταση", "BODY", el},
        {"季度报告", "SUBJECT", zh},
        {"季度报告", "BODY", zh},
        {"季度報告", "ALL", none}, // traditional characters are other characters
        {"q3", "SUBJECT", zh},
        {"ANDERUNG", "SUBJECT", {"msg-2006"}}, // no umlaut: not the German subject
        {"отчет", "ALL", none},                // е is not ё
    };
    // EXPECT lets the remaining cases run after a failure, and the streamed keyword and scope tell
    // which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(Found(c.keyword, c.scope), c.ids) << c.keyword << " in " << c.scope;
}

} // namespace
