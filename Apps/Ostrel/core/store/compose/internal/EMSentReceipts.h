// Receipts booked before the index kept whether a message's receipt went
// out: a message loaded without that member gets it back from its receipt's
// copy in Sent.
#pragma once

// Marks every stored message whose read receipt a copy in "SENT" answers:
// a copy that is no draft, whose subject starts with
// kEMReadReceiptSubjectPrefix and whose In-Reply-To (read from the head of
// its file) is the message's Message-ID, in the same account. The subject
// only picks the copies to read; the In-Reply-To proves the match.
void EMRecoverSentReceipts();
