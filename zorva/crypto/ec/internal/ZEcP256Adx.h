// P-256 field products with MULX, ADCX and ADOX, for processors with BMI2
// and ADX (ZCpu::HasBmi2Adx), and sums and differences in the same
// registers-only style. The same contract as ZEcLimbs::MulP256, SqrP256,
// Add and Sub: Montgomery form, operands below p, fully reduced results,
// out may alias the operands, no branch or address on values.
#pragma once

#include <cstdint>

namespace ZEcP256Adx {

void Mul(uint32_t* out, const uint32_t* a, const uint32_t* b);
void Sqr(uint32_t* out, const uint32_t* a);
void Add(uint32_t* out, const uint32_t* a, const uint32_t* b);
void Sub(uint32_t* out, const uint32_t* a, const uint32_t* b);

} // namespace ZEcP256Adx
