// 2/pi, pi/2, ln 2 and 1/ln 2 to 2560 and 640 bits: generated with MPFR 4.2 (mpfr_const_pi,
// mpfr_const_log2), truncated. TwoOverPiBits holds the bits after the point, most significant
// limb first; the others hold value * 2^638 in ten limbs, most significant first.
#pragma once
#include <cstdint>
namespace correctly_rounded {
// Limb k holds the bits weighing 2^-(64k+1) down to 2^-(64k+64), with no integer part. A double
// stays below 2^1024, so multiplying by the largest moves at most 1024 of these bits above the
// point and leaves 1536 for the fraction.
inline constexpr uint64_t TwoOverPiBits[40] = {0xa2f9836e4e441529ULL, 0xfc2757d1f534ddc0ULL, 0xdb6295993c439041ULL, 0xfe5163abdebbc561ULL, 0xb7246e3a424dd2e0ULL, 0x06492eea09d1921cULL, 0xfe1deb1cb129a73eULL, 0xe88235f52ebb4484ULL, 0xe99c7026b45f7e41ULL, 0x3991d639835339f4ULL, 0x9c845f8bbdf9283bULL, 0x1ff897ffde05980fULL, 0xef2f118b5a0a6d1fULL, 0x6d367ecf27cb09b7ULL, 0x4f463f669e5fea2dULL, 0x7527bac7ebe5f17bULL, 0x3d0739f78a5292eaULL, 0x6bfb5fb11f8d5d08ULL, 0x56033046fc7b6babULL, 0xf0cfbc209af4361dULL, 0xa9e391615ee61b08ULL, 0x6599855f14a06840ULL, 0x8dffd8804d732731ULL, 0x06061556ca73a8c9ULL, 0x60e27bc08c6b47c4ULL, 0x19c367cddce8092aULL, 0x8359c4768b961ca6ULL, 0xddaf44d15719053eULL, 0xa5ff07053f7e33e8ULL, 0x32c2de4f98327dbbULL, 0xc33d26ef6b1e5ef8ULL, 0x9f3a1f35caf27f1dULL, 0x87f121907c7c246aULL, 0xfa6ed5772d30433bULL, 0x15c614b59d19c3c2ULL, 0xc4ad414d2c5d000cULL, 0x467d862d71e39ac6ULL, 0x9b0062337cd2b497ULL, 0xa7b4d55537f63ed7ULL, 0x1810a3fc764d2a9dULL};
// The scale 2^638 leaves two integer bits at the top of the 640, so a value must stay below 4: the
// first limb starts 01, the 1 of 1.57. Truncation puts it under the true value by less than
// 2^-638.
inline constexpr uint64_t HalfPiFixed[10] = {0x6487ed5110b4611aULL, 0x62633145c06e0e68ULL, 0x948127044533e63aULL, 0x0105df531d89cd91ULL, 0x28a5043cc71a026eULL, 0xf7ca8cd9e69d218dULL, 0x98158536f92f8a1bULL, 0xa7f09ab6b6a8e122ULL, 0xf242dabb312f3f63ULL, 0x7a262174d31bf6b5ULL};
// Below 1, so both integer bits are zero and 638 significant bits remain.
inline constexpr uint64_t Ln2Fixed[10] = {0x2c5c85fdf473de6aULL, 0xf278ece600fcbdabULL, 0xd03cd0c99ca62d8bULL, 0x628345d6e2eabe8aULL, 0xf9ee1d881b7aeb26ULL, 0x156554bed2be86c4ULL, 0x3b4bab8d704e0851ULL, 0x09d5ceca445a6e09ULL, 0x4fa5b2858892ba31ULL, 0x46b2f6844c5f0e1fULL};
// Truncated like Ln2Fixed, so the product of the two falls just short of 1.
inline constexpr uint64_t InverseLn2Fixed[10] = {0x5c551d94ae0bf85dULL, 0xdf43ff68348e9f44ULL, 0x75abbd546eb4ad2cULL, 0x45928b3668d09923ULL, 0xef0e21fbaa8bb66bULL, 0x126c97bae0b5f059ULL, 0xf5485cf30625484fULL, 0xe25fd781a9ef9cd9ULL, 0x97f14a49930beceaULL, 0xd90da1eabcead103ULL};
} // namespace correctly_rounded
