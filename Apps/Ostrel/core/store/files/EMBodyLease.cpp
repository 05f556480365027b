#include "EMBodyLease.h"

#include "EMStoreBlock.h"
#include "EMStoreFiles.h"

namespace {

// What only the message file holds; the index fields the load may have
// filled in (snippet, counts, ids) stay, as they would after a load.
void DropBody(EMMessage& m) {
    m.textBody.Reset();
    m.htmlBody.Reset();
    m.sanitizedHtml.Reset();
    m.rawHeaders.Reset();
    m.bccList.Reset();
    m.replyTo.Reset();
    m.inReplyTo.Reset();
    m.references.Reset();
    m.icsRaw.Reset();
    m.attachments.Release();
    m.bodyLoaded = false;
}

} // namespace

void EMBodyLease::Load(int32_t index) {
    if (index == m_index) return;
    Release();
    EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    if (index < 0 || index >= messages.count || messages.items[index].bodyLoaded) return;
    EMStore::EnsureBodyLoaded(index);
    // A file that could not be read leaves the record marked: nothing to drop.
    if (!messages.items[index].bodyUnavailable) m_index = index;
}

void EMBodyLease::Release() {
    EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    if (m_index >= 0 && m_index < messages.count) DropBody(messages.items[m_index]);
    m_index = -1;
}
