/*
 * Holds the store's one state block, built on first use.
 */
#include "EMStoreBlock.h"

EMStoreBlock& EMStoreState() {
    static EMStoreBlock block;
    return block;
}
