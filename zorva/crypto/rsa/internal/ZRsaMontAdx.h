// The Montgomery products of ZRsaMont.h on processors with MULX, ADCX and
// ADOX. Same contracts and results as MontMul; chosen by ZRsaMont::adx.
#pragma once

#include "ZRsaMont.h"

namespace ZRsa {

// True when the processor has BMI2 and ADX (never on other architectures).
bool CpuHasAdx();
// out = a * b / R mod n; out may alias a or b.
void MontMulAdx(const ZRsaMont* m, uint64_t* out, const uint64_t* a, const uint64_t* b);
// out = a * a / R mod n for a < n, with each cross product computed once.
void MontSqrAdx(const ZRsaMont* m, uint64_t* out, const uint64_t* a);

} // namespace ZRsa
