#include "directory/client/plain_text.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace larkspur {
namespace {

#if defined(__SSE2__)
// A mask with bits set for each code unit of units that is not plain. As signed numbers, the
// units past 0x7FFF are below the space with the control codes.
unsigned NotPlain(__m128i units) {
  const __m128i below = _mm_cmplt_epi16(units, _mm_set1_epi16(0x20));
  const __m128i above = _mm_cmpgt_epi16(units, _mm_set1_epi16(0x7E));
  const __m128i brace = _mm_cmpeq_epi16(units, _mm_set1_epi16('{'));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(below, above), brace)));
}

// Eight code units at bytes.
__m128i EightUnits(const std::uint8_t* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// Four code units at bytes, in the low half.
__m128i FourUnits(const std::uint8_t* bytes) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes));
}
#endif

char16_t UnitAt(BufferText text, std::size_t i) {
  char16_t unit;
  std::memcpy(&unit, text.units + 2 * i, sizeof unit);
  return unit;
}

// IsPlainText, made where it is called.
inline bool PlainUnits(BufferText text) {
  const std::size_t count = text.count;
  const std::uint8_t* units = text.units;
#if defined(__SSE2__)
  // Eight units at a time, the last eight taken where the text ends; a shorter text as its
  // first four and its last four.
  if (count >= 8) {
    unsigned notPlain = NotPlain(EightUnits(units + 2 * (count - 8)));
    for (std::size_t i = 0; i + 8 < count; i += 8) notPlain |= NotPlain(EightUnits(units + 2 * i));
    return notPlain == 0;
  }
  if (count >= 4) {
    return (NotPlain(FourUnits(units)) & 0xFFu) == 0 &&
           (NotPlain(FourUnits(units + 2 * (count - 4))) & 0xFFu) == 0;
  }
#endif
  for (std::size_t i = 0; i < count; ++i) {
    const char16_t unit = UnitAt(text, i);
    if (unit < 0x20 || unit >= 0x7F || unit == '{') return false;
  }
  return true;
}

}  // namespace

bool IsPlainText(BufferText text) { return PlainUnits(text); }

bool ArePlainTexts(BufferText first, BufferText second) {
  return PlainUnits(first) && PlainUnits(second);
}

char* PutPlainText(BufferText text, char* out) {
  const std::size_t count = text.count;
  const std::uint8_t* units = text.units;
#if defined(__SSE2__)
  // As IsPlainText looks at the units; every unit is below 0x7F, so narrowing keeps it whole.
  if (count >= 8) {
    auto put = [units, out](std::size_t i) {
      const __m128i bytes = _mm_packus_epi16(EightUnits(units + 2 * i), _mm_setzero_si128());
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), bytes);
    };
    for (std::size_t i = 0; i + 8 <= count; i += 8) put(i);
    put(count - 8);
    out[count] = '\0';
    return out + count + 1;
  }
  if (count >= 4) {
    auto put = [units, out](std::size_t i) {
      const __m128i bytes = _mm_packus_epi16(FourUnits(units + 2 * i), _mm_setzero_si128());
      const auto four = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
      std::memcpy(out + i, &four, sizeof four);
    };
    put(0);
    put(count - 4);
    out[count] = '\0';
    return out + count + 1;
  }
#endif
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<char>(UnitAt(text, i));
  out[count] = '\0';
  return out + count + 1;
}

}  // namespace larkspur
