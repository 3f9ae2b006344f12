// The byte search: the kernel of byte_search_kernel.inc instantiated for AVX2 and SSE2 on
// x86-64, NEON on AArch64, and 64-bit words everywhere, with the public functions bound once
// to the widest path that the running CPU has.
#include "util/byte_search.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "util/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define KORVATH_HAVE_X86_PATHS 1
#elif defined(__aarch64__)
#include <arm_neon.h>
#define KORVATH_HAVE_NEON_PATH 1
#endif

#define KORVATH_KERNEL_INLINE [[gnu::always_inline]] inline

namespace korvath::util {

namespace naive {
const char* find_byte(const char* begin, const char* end, char a) noexcept {
  for (; begin != end; ++begin)
    if (*begin == a) return begin;
  return end;
}
const char* find_first_of2(const char* begin, const char* end, char a, char b) noexcept {
  for (; begin != end; ++begin)
    if (*begin == a || *begin == b) return begin;
  return end;
}
const char* find_first_of3(const char* begin, const char* end, char a, char b, char c) noexcept {
  for (; begin != end; ++begin)
    if (*begin == a || *begin == b || *begin == c) return begin;
  return end;
}
}  // namespace naive

namespace {

bool always_supported() noexcept { return true; }

// --- Words: eight bytes in a 64-bit integer, the path of every CPU. ---
template <class Word>
KORVATH_KERNEL_INLINE Word load_little_endian(const char* p) noexcept {
  Word word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    if constexpr (sizeof word == 8) word = static_cast<Word>(__builtin_bswap64(static_cast<std::uint64_t>(word)));
    else word = static_cast<Word>(__builtin_bswap32(static_cast<std::uint32_t>(word)));
  }
  return word;
}

struct WordOps {
  using Vec = std::uint64_t;
  using Narrower = void;
  static constexpr std::size_t kWidth = 8;
  static constexpr unsigned kBitsPerByte = 8;
  static constexpr Vec kLow7 = 0x7F7F7F7F7F7F7F7FULL;

  KORVATH_KERNEL_INLINE static Vec splat(char c) noexcept { return 0x0101010101010101ULL * static_cast<unsigned char>(c); }
  KORVATH_KERNEL_INLINE static Vec load(const char* p) noexcept { return load_little_endian<std::uint64_t>(p); }
  KORVATH_KERNEL_INLINE static Vec load_halves(const char* p, const char* q) noexcept {
    return load_little_endian<std::uint32_t>(p) | (Vec{load_little_endian<std::uint32_t>(q)} << 32);
  }
  // The high bit of each byte where x == y, exactly: adding 0x7F to the low seven bits carries
  // into the high bit for every nonzero byte without carrying into the next byte.
  KORVATH_KERNEL_INLINE static Vec equal(Vec x, Vec y) noexcept {
    const Vec diff = x ^ y;
    return ~(((diff & kLow7) + kLow7) | diff | kLow7);
  }
  KORVATH_KERNEL_INLINE static Vec either(Vec x, Vec y) noexcept { return x | y; }
  KORVATH_KERNEL_INLINE static std::uint64_t bits(Vec x) noexcept { return x; }
};

namespace words {
#include "util/byte_search_kernel.inc"
}  // namespace words

#if KORVATH_HAVE_X86_PATHS
// --- SSE2: every x86-64 CPU has it. ---
// The low eight bytes of an xmm register, for ranges of 4 to 7 bytes.
struct Sse2HalfOps {
  using Vec = __m128i;
  using Narrower = void;
  static constexpr std::size_t kWidth = 8;
  static constexpr unsigned kBitsPerByte = 1;

  KORVATH_KERNEL_INLINE static Vec splat(char c) noexcept { return _mm_set1_epi8(c); }
  KORVATH_KERNEL_INLINE static Vec load_halves(const char* p, const char* q) noexcept {
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(load_little_endian<std::int32_t>(p)),
                              _mm_cvtsi32_si128(load_little_endian<std::int32_t>(q)));
  }
  KORVATH_KERNEL_INLINE static Vec equal(Vec x, Vec y) noexcept { return _mm_cmpeq_epi8(x, y); }
  KORVATH_KERNEL_INLINE static Vec either(Vec x, Vec y) noexcept { return _mm_or_si128(x, y); }
  // The upper eight bytes are zero and match a zero needle: keep only the loaded ones.
  KORVATH_KERNEL_INLINE static std::uint64_t bits(Vec x) noexcept {
    return static_cast<unsigned>(_mm_movemask_epi8(x)) & 0xFFu;
  }
};

struct Sse2Ops {
  using Vec = __m128i;
  using Narrower = Sse2HalfOps;
  static constexpr std::size_t kWidth = 16;
  static constexpr unsigned kBitsPerByte = 1;

  KORVATH_KERNEL_INLINE static Vec splat(char c) noexcept { return _mm_set1_epi8(c); }
  KORVATH_KERNEL_INLINE static Vec load(const char* p) noexcept {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  KORVATH_KERNEL_INLINE static Vec load_halves(const char* p, const char* q) noexcept {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q)));
  }
  KORVATH_KERNEL_INLINE static Vec equal(Vec x, Vec y) noexcept { return _mm_cmpeq_epi8(x, y); }
  KORVATH_KERNEL_INLINE static Vec either(Vec x, Vec y) noexcept { return _mm_or_si128(x, y); }
  KORVATH_KERNEL_INLINE static std::uint64_t bits(Vec x) noexcept {
    return static_cast<unsigned>(_mm_movemask_epi8(x));
  }
};

namespace sse2 {
#include "util/byte_search_kernel.inc"
}  // namespace sse2

// --- AVX2: chosen at run time. Everything in this region is compiled for AVX2, the kernel's
// copy included; the SSE2 operations it inlines for short ranges come out VEX-encoded. ---
KORVATH_BEGIN_AVX2_REGION

struct Avx2Ops {
  using Vec = __m256i;
  using Narrower = Sse2Ops;
  static constexpr std::size_t kWidth = 32;
  static constexpr unsigned kBitsPerByte = 1;

  KORVATH_KERNEL_INLINE static Vec splat(char c) noexcept { return _mm256_set1_epi8(c); }
  KORVATH_KERNEL_INLINE static Vec load(const char* p) noexcept {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  KORVATH_KERNEL_INLINE static Vec load_halves(const char* p, const char* q) noexcept {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Sse2Ops::load(p)), Sse2Ops::load(q), 1);
  }
  KORVATH_KERNEL_INLINE static Vec equal(Vec x, Vec y) noexcept { return _mm256_cmpeq_epi8(x, y); }
  KORVATH_KERNEL_INLINE static Vec either(Vec x, Vec y) noexcept { return _mm256_or_si256(x, y); }
  KORVATH_KERNEL_INLINE static std::uint64_t bits(Vec x) noexcept {
    return static_cast<unsigned>(_mm256_movemask_epi8(x));
  }
};

namespace avx2 {
#include "util/byte_search_kernel.inc"
}  // namespace avx2

KORVATH_END_AVX2_REGION

bool avx2_supported() noexcept { return cpu_has_avx2(); }
#endif  // KORVATH_HAVE_X86_PATHS

#if KORVATH_HAVE_NEON_PATH
// --- NEON: every AArch64 CPU has it. ---
static_assert(std::endian::native == std::endian::little, "the NEON lanes are taken in little-endian order");

// Eight bytes in a d register, for ranges of 4 to 7 bytes.
struct NeonHalfOps {
  using Vec = uint8x8_t;
  using Narrower = void;
  static constexpr std::size_t kWidth = 8;
  static constexpr unsigned kBitsPerByte = 8;

  KORVATH_KERNEL_INLINE static Vec splat(char c) noexcept { return vdup_n_u8(static_cast<std::uint8_t>(c)); }
  KORVATH_KERNEL_INLINE static Vec load_halves(const char* p, const char* q) noexcept {
    return vcreate_u8(load_little_endian<std::uint32_t>(p) |
                      (std::uint64_t{load_little_endian<std::uint32_t>(q)} << 32));
  }
  KORVATH_KERNEL_INLINE static Vec equal(Vec x, Vec y) noexcept { return vceq_u8(x, y); }
  KORVATH_KERNEL_INLINE static Vec either(Vec x, Vec y) noexcept { return vorr_u8(x, y); }
  KORVATH_KERNEL_INLINE static std::uint64_t bits(Vec x) noexcept { return vget_lane_u64(vreinterpret_u64_u8(x), 0); }
};

struct NeonOps {
  using Vec = uint8x16_t;
  using Narrower = NeonHalfOps;
  static constexpr std::size_t kWidth = 16;
  static constexpr unsigned kBitsPerByte = 4;

  KORVATH_KERNEL_INLINE static Vec splat(char c) noexcept { return vdupq_n_u8(static_cast<std::uint8_t>(c)); }
  KORVATH_KERNEL_INLINE static Vec load(const char* p) noexcept {
    return vld1q_u8(reinterpret_cast<const std::uint8_t*>(p));
  }
  KORVATH_KERNEL_INLINE static Vec load_halves(const char* p, const char* q) noexcept {
    return vcombine_u8(vld1_u8(reinterpret_cast<const std::uint8_t*>(p)),
                       vld1_u8(reinterpret_cast<const std::uint8_t*>(q)));
  }
  KORVATH_KERNEL_INLINE static Vec equal(Vec x, Vec y) noexcept { return vceqq_u8(x, y); }
  KORVATH_KERNEL_INLINE static Vec either(Vec x, Vec y) noexcept { return vorrq_u8(x, y); }
  // NEON has no movemask: narrowing each 16-bit lane by 4 keeps one nibble per byte.
  KORVATH_KERNEL_INLINE static std::uint64_t bits(Vec x) noexcept {
    return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(x), 4)), 0);
  }
};

namespace neon {
#include "util/byte_search_kernel.inc"
}  // namespace neon
#endif  // KORVATH_HAVE_NEON_PATH

template <class K>
constexpr ByteSearchPath path_of(const char* name, bool (*supported)() noexcept) {
  return {name, supported, K::find_byte, K::find_first_of2, K::find_first_of3};
}

constexpr ByteSearchPath kPaths[] = {
#if KORVATH_HAVE_X86_PATHS
    path_of<avx2::Kernel<Avx2Ops>>("avx2", avx2_supported),
    path_of<sse2::Kernel<Sse2Ops>>("sse2", always_supported),
#endif
#if KORVATH_HAVE_NEON_PATH
    path_of<neon::Kernel<NeonOps>>("neon", always_supported),
#endif
    path_of<words::Kernel<WordOps>>("scalar", always_supported),
};

const ByteSearchPath& chosen_path() noexcept {
  static const ByteSearchPath& chosen = first_supported(kPaths);
  return chosen;
}

// The public functions call through these. Each starts at a resolver that binds all three to
// the chosen path and forwards its own call, so a search made before the load-time binding
// below (from another static initialiser) is still right. Relaxed loads are plain loads.
using FindByteFn = const char* (*)(const char*, const char*, char) noexcept;
using FindFirstOf2Fn = const char* (*)(const char*, const char*, char, char) noexcept;
using FindFirstOf3Fn = const char* (*)(const char*, const char*, char, char, char) noexcept;

const char* resolve_find_byte(const char* begin, const char* end, char a) noexcept;
const char* resolve_find_first_of2(const char* begin, const char* end, char a, char b) noexcept;
const char* resolve_find_first_of3(const char* begin, const char* end, char a, char b, char c) noexcept;

constinit std::atomic<FindByteFn> bound_find_byte{resolve_find_byte};
constinit std::atomic<FindFirstOf2Fn> bound_find_first_of2{resolve_find_first_of2};
constinit std::atomic<FindFirstOf3Fn> bound_find_first_of3{resolve_find_first_of3};

const ByteSearchPath& bind_chosen_path() noexcept {
  const ByteSearchPath& path = chosen_path();
  bound_find_byte.store(path.find_byte, std::memory_order_relaxed);
  bound_find_first_of2.store(path.find_first_of2, std::memory_order_relaxed);
  bound_find_first_of3.store(path.find_first_of3, std::memory_order_relaxed);
  return path;
}

const char* resolve_find_byte(const char* begin, const char* end, char a) noexcept {
  return bind_chosen_path().find_byte(begin, end, a);
}
const char* resolve_find_first_of2(const char* begin, const char* end, char a, char b) noexcept {
  return bind_chosen_path().find_first_of2(begin, end, a, b);
}
const char* resolve_find_first_of3(const char* begin, const char* end, char a, char b, char c) noexcept {
  return bind_chosen_path().find_first_of3(begin, end, a, b, c);
}

[[maybe_unused]] const ByteSearchPath& bound_at_load = bind_chosen_path();

}  // namespace

const char* find_byte(const char* begin, const char* end, char a) noexcept {
  return bound_find_byte.load(std::memory_order_relaxed)(begin, end, a);
}
const char* find_first_of2(const char* begin, const char* end, char a, char b) noexcept {
  return bound_find_first_of2.load(std::memory_order_relaxed)(begin, end, a, b);
}
const char* find_first_of3(const char* begin, const char* end, char a, char b, char c) noexcept {
  return bound_find_first_of3.load(std::memory_order_relaxed)(begin, end, a, b, c);
}
const char* byte_search_path() noexcept { return chosen_path().name; }
ByteSearchPaths byte_search_paths() noexcept { return {std::begin(kPaths), std::end(kPaths)}; }

}  // namespace korvath::util
