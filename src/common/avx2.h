#pragma once
// Kernels that step 32 bytes at a time where the processor has AVX2. Such a
// kernel is compiled for AVX2 alone (__attribute__((target("avx2")))) and
// called only while kHasAvx2 holds; every other processor takes the SSE2 or
// plain form beside it.

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VT_AVX2_KERNELS 1
// Asked of the processor once, before any kernel runs.
inline const bool kHasAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#endif
