/*
 * Copies one provider preset over another, field by field.
 */
#include "EMProviderPreset.h"

EMProviderPreset& EMProviderPreset::Assign(EMProviderPreset& target,
                                           const EMProviderPreset& source) {
    target = source;
    return target;
}
