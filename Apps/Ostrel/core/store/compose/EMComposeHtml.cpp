// The HTML body of a compose: body, signature, stationery.
#include "EMComposeParts.h"
#include "EMMimeHtml.h"
#include "EMMimeWriter.h"
#include "EMStoreBlock.h"
#include "EMStoreCompose.h"

namespace {

// The signature picked in the compose wins; the account's own signature text is the fallback when
// that id is not in the table.
void AppendSignature(ZString& html, const EMCompose& compose) {
    const EMStoreTable<EMSignature>& signatures = EMStoreState().signatures;
    int32_t at =
        EMStoreFindId(signatures, compose.signatureId.CStr(), compose.signatureId.Length());
    // A signature that is found ends the search even if its content is empty, so the account's
    // text is not added then.
    if (at >= 0) {
        html.AppendChar('\n');
        html.Append(signatures.items[at].htmlContent);
        return;
    }
    const EMAccount* account = EMComposeAccount(compose.accountId.CStr());
    if (!account || account->signatureText.IsEmpty()) return;
    html.AppendCString("\n<div style=\"margin-top:16px;padding-top:10px;border-top:1px solid "
                       "#334155;color:#94a3b8;font-size:12.5px;\">");
    // The account's signature is plain text and must be converted, whereas htmlContent above is
    // already HTML.
    html.Append(EMMime::TextToHtml(account->signatureText.CStr()));
    html.AppendCString("</div>");
}

// Null means the body goes out unframed. The result points into the templates table, so it must be
// used before that table changes.
const EMTemplate* Stationery(const ZString& id) {
    if (id.IsEmpty() || id.Compare("tpl-none") == 0) return nullptr;
    const EMStoreTable<EMTemplate>& templates = EMStoreState().templates;
    int32_t at = EMStoreFindId(templates, id.CStr(), id.Length());
    if (at < 0 || templates.items[at].htmlBodyTpl.IsEmpty()) return nullptr;
    return &templates.items[at];
}

} // namespace

namespace EMStore {

void BuildComposeHtml(ZString& out, const EMCompose& compose) {
    ZString html = compose.htmlBody;
    // The plain text is used only when there is no HTML body.
    if (html.IsEmpty() && !compose.textBody.IsEmpty())
        html = EMMime::TextToHtml(compose.textBody.CStr());
    // Added before the stationery is applied, so the signature lands inside the frame along with
    // the body.
    AppendSignature(html, compose);
    const EMTemplate* stationery = Stationery(compose.stationeryId);
    if (!stationery) {
        out = html;
        return;
    }
    out = stationery->htmlBodyTpl;
    // The marker is the only way the body gets into the frame, so a template must contain it:
    // <div>{{BODY}}</div> with <p>Hi</p> gives <div><p>Hi</p></div>.
    out.Replace("{{BODY}}", html.CStr());
}

} // namespace EMStore
