// The demo workspace's accounts: the program serves them itself, so
// nothing sent from one leaves the machine and each sync of one makes up
// a new message.
export const DEMO_ACCOUNTS = new Set(['acc-work', 'acc-vip', 'acc-pop3']);

export const isDemoAccount = (account) => !!account && DEMO_ACCOUNTS.has(account.id);
