#include "pc/ascii_run.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>

namespace larkspur {
namespace {

#if defined(__SSE2__)
// Returns a mask with bit k set when byte k of bytes ends the run.
unsigned RunEnds(__m128i bytes, bool braceEnds) {
  // As signed bytes, the control codes and every byte past 0x7F are below the space.
  __m128i ends = _mm_or_si128(_mm_cmplt_epi8(bytes, _mm_set1_epi8(' ')),
                              _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F)));
  if (braceEnds) ends = _mm_or_si128(ends, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('{')));
  return static_cast<unsigned>(_mm_movemask_epi8(ends));
}

unsigned SixteenEnds(const char* data, bool braceEnds) {
  return RunEnds(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)), braceEnds);
}

unsigned EightEnds(const char* data, bool braceEnds) {
  return RunEnds(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(data)), braceEnds) & 0xFFu;
}

// The run's length when the last piece bytes of text, looked at with ends, hold its end or
// close it; the bytes before them are in the run.
std::size_t EndFromLast(std::size_t size, std::size_t piece, unsigned ends) {
  return ends == 0 ? size : size - piece + static_cast<std::size_t>(std::countr_zero(ends));
}
#endif

}  // namespace

std::size_t PrintableAsciiRun(std::string_view text, bool braceEnds) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t at = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time, the rest as the sixteen (or eight) bytes the text ends with.
  if (size >= 16) {
    for (; size - at >= 16; at += 16) {
      const unsigned ends = SixteenEnds(data + at, braceEnds);
      if (ends != 0) return at + static_cast<std::size_t>(std::countr_zero(ends));
    }
    if (at == size) return size;
    return EndFromLast(size, 16, SixteenEnds(data + size - 16, braceEnds));
  }
  if (size >= 8) {
    const unsigned ends = EightEnds(data, braceEnds);
    if (ends != 0) return static_cast<std::size_t>(std::countr_zero(ends));
    return EndFromLast(size, 8, EightEnds(data + size - 8, braceEnds));
  }
#endif
  for (; at < size; ++at) {
    const auto c = static_cast<unsigned char>(data[at]);
    if (c < 0x20 || c >= 0x7F || (c == '{' && braceEnds)) break;
  }
  return at;
}

std::size_t AsciiLinesRun(std::string_view text) {
  std::size_t at = PrintableAsciiRun(text);
  while (at < text.size() && text[at] == '\n') at += 1 + PrintableAsciiRun(text.substr(at + 1));
  return at;
}

}  // namespace larkspur
