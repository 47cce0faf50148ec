#include "pc/ascii_run.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstring>

namespace larkspur {
namespace {

char16_t UnitAt(const std::uint8_t* units, std::size_t i) {
  char16_t unit;
  std::memcpy(&unit, units + 2 * i, sizeof unit);
  return unit;
}

void PutUnit(std::uint8_t* out, std::size_t i, char16_t unit) {
  std::memcpy(out + 2 * i, &unit, sizeof unit);
}

#if defined(__SSE2__)
// Every vector path looks at whole pieces of sixteen (or eight) bytes; a text that does not end
// on a piece's edge has its last piece taken where the text ends, over bytes looked at already.

// Returns a mask with bit k set when byte k of bytes is not plain.
unsigned NotPlainBytes(__m128i bytes, bool braceEnds) {
  // As signed bytes, the control codes and every byte past 0x7F are below the space.
  __m128i ends = _mm_or_si128(_mm_cmplt_epi8(bytes, _mm_set1_epi8(' ')),
                              _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F)));
  if (braceEnds) ends = _mm_or_si128(ends, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('{')));
  return static_cast<unsigned>(_mm_movemask_epi8(ends));
}

__m128i Sixteen(const void* at) { return _mm_loadu_si128(static_cast<const __m128i*>(at)); }
__m128i Eight(const void* at) { return _mm_loadl_epi64(static_cast<const __m128i*>(at)); }

// Returns a mask with both bits of a unit set when one of the eight code units is not plain
// with braceEnds. As signed numbers, the units past 0x7FFF are below the space.
unsigned NotPlainUnits(__m128i units) {
  const __m128i below = _mm_cmplt_epi16(units, _mm_set1_epi16(0x20));
  const __m128i above = _mm_cmpgt_epi16(units, _mm_set1_epi16(0x7E));
  const __m128i brace = _mm_cmpeq_epi16(units, _mm_set1_epi16('{'));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(below, above), brace)));
}

// The run's length when the last piece bytes of text, looked at with ends, hold its end or
// close it; the bytes before them are in the run.
std::size_t EndFromLast(std::size_t size, std::size_t piece, unsigned ends) {
  return ends == 0 ? size : size - piece + static_cast<std::size_t>(std::countr_zero(ends));
}
#endif

}  // namespace

std::size_t PrintableAsciiRunByLoop(std::string_view text, bool braceEnds) {
  std::size_t at = 0;
  while (at < text.size() && IsPlainChar(static_cast<unsigned char>(text[at]), braceEnds)) ++at;
  return at;
}

bool ArePlainUnitsByLoop(const std::uint8_t* units, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!IsPlainChar(UnitAt(units, i), true)) return false;
  }
  return true;
}

void NarrowPlainUnitsByLoop(const std::uint8_t* units, std::size_t count, char* out) {
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<char>(UnitAt(units, i));
}

bool WidenPlainTextByLoop(std::string_view text, std::uint8_t* out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!IsPlainChar(c)) return false;
    PutUnit(out, i, c);
  }
  return true;
}

std::size_t PrintableAsciiRun(std::string_view text, bool braceEnds) {
#if defined(__SSE2__)
  const char* const data = text.data();
  const std::size_t size = text.size();
  if (size >= 16) {
    std::size_t at = 0;
    for (; size - at >= 16; at += 16) {
      const unsigned ends = NotPlainBytes(Sixteen(data + at), braceEnds);
      if (ends != 0) return at + static_cast<std::size_t>(std::countr_zero(ends));
    }
    if (at == size) return size;
    return EndFromLast(size, 16, NotPlainBytes(Sixteen(data + size - 16), braceEnds));
  }
  if (size >= 8) {
    const unsigned ends = NotPlainBytes(Eight(data), braceEnds) & 0xFFu;
    if (ends != 0) return static_cast<std::size_t>(std::countr_zero(ends));
    return EndFromLast(size, 8, NotPlainBytes(Eight(data + size - 8), braceEnds) & 0xFFu);
  }
#endif
  return PrintableAsciiRunByLoop(text, braceEnds);
}

std::size_t AsciiLinesRun(std::string_view text) {
  std::size_t at = PrintableAsciiRun(text);
  while (at < text.size() && text[at] == '\n') at += 1 + PrintableAsciiRun(text.substr(at + 1));
  return at;
}

bool ArePlainUnits(const std::uint8_t* units, std::size_t count) {
#if defined(__SSE2__)
  // Eight units at a time; a text of four to seven as its first four and its last four.
  if (count >= 8) {
    unsigned notPlain = NotPlainUnits(Sixteen(units + 2 * (count - 8)));
    for (std::size_t i = 0; i + 8 < count; i += 8) notPlain |= NotPlainUnits(Sixteen(units + 2 * i));
    return notPlain == 0;
  }
  if (count >= 4) {
    return ((NotPlainUnits(Eight(units)) | NotPlainUnits(Eight(units + 2 * (count - 4)))) &
            0xFFu) == 0;
  }
#endif
  return ArePlainUnitsByLoop(units, count);
}

void NarrowPlainUnits(const std::uint8_t* units, std::size_t count, char* out) {
#if defined(__SSE2__)
  // Every unit is below 0x7F, so narrowing keeps it whole.
  auto narrowEight = [units, out](std::size_t i) {
    const __m128i bytes = _mm_packus_epi16(Sixteen(units + 2 * i), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), bytes);
  };
  auto narrowFour = [units, out](std::size_t i) {
    const __m128i bytes = _mm_packus_epi16(Eight(units + 2 * i), _mm_setzero_si128());
    const auto four = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
    std::memcpy(out + i, &four, sizeof four);
  };
  if (count >= 8) {
    for (std::size_t i = 0; i + 8 <= count; i += 8) narrowEight(i);
    narrowEight(count - 8);
    return;
  }
  if (count >= 4) {
    narrowFour(0);
    narrowFour(count - 4);
    return;
  }
#endif
  NarrowPlainUnitsByLoop(units, count, out);
}

bool WidenPlainText(std::string_view text, std::uint8_t* out) {
#if defined(__SSE2__)
  const char* const data = text.data();
  const std::size_t size = text.size();
  const __m128i zero = _mm_setzero_si128();
  auto widenSixteen = [out, zero](__m128i bytes, std::size_t at) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * at), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * at + 16), _mm_unpackhi_epi8(bytes, zero));
  };
  auto widenEight = [out, zero](__m128i bytes, std::size_t at) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * at), _mm_unpacklo_epi8(bytes, zero));
  };
  if (size >= 8) {
    std::size_t at = 0;
    for (; size - at >= 16; at += 16) {
      const __m128i bytes = Sixteen(data + at);
      if (NotPlainBytes(bytes, false) != 0) return false;
      widenSixteen(bytes, at);
    }
    if (size - at >= 8) {
      const __m128i bytes = Eight(data + at);
      if ((NotPlainBytes(bytes, false) & 0xFFu) != 0) return false;
      widenEight(bytes, at);
      at += 8;
    }
    if (at == size) return true;
    const __m128i last = Eight(data + size - 8);
    if ((NotPlainBytes(last, false) & 0xFFu) != 0) return false;
    widenEight(last, size - 8);
    return true;
  }
#endif
  return WidenPlainTextByLoop(text, out);
}

}  // namespace larkspur
