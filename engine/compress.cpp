/*
 * Turns runs of spaces that end on a tab stop into tabs, in a NUL-terminated text, with one
 * template body shared by a fast and a portable scanner. Each turn of the main loop lets the
 * scanner copy a run of bytes that need no decision, then deals with the byte it stopped at: a
 * double-byte character, an escape, a blank stretch, a line feed or a quote. The column tracker is
 * set again wherever a tab, line feed or blank stretch fixes the column, and asked for it when the
 * next stretch begins.
 */
#include <cstring>

#include "convert.h"
#include "text_unit.h"

namespace kvfilter {
namespace {

using detail::LeadTable;
using detail::Modulus;
using detail::Stops;

enum class QuoteState : std::uint8_t { None, Double, Single };

// An escaped quote closes the string at the backslash; the quote right after it then opens a new
// one, so the string as a whole stays open.
constexpr QuoteState NextQuoteState(QuoteState state, std::uint8_t b, std::uint8_t next) noexcept {
  switch (state) {
    case QuoteState::None:
      return b == '"' ? QuoteState::Double : b == '\'' ? QuoteState::Single : QuoteState::None;
    case QuoteState::Double:
      return (b == '"' || (b == '\\' && next == '"')) ? QuoteState::None : QuoteState::Double;
    case QuoteState::Single:
      return (b == '\'' || (b == '\\' && next == '\'')) ? QuoteState::None : QuoteState::Single;
  }
  return state;
}

template <class Scanner>
std::size_t Compress(const char* text, std::int32_t tabWidth, std::int32_t startColumn,
                     std::uint16_t codePage, LeadBytePredicate isLeadByte, bool quoteAware,
                     bool strict, char* output) noexcept {
  LeadTable table;
  detail::BuildLeadTable(codePage, isLeadByte, table);
  const Modulus mod(detail::NormalizeTabWidth(tabWidth));
  const std::uint32_t width = mod.width;
  const auto* in = reinterpret_cast<const std::uint8_t*>(text);
  auto* out = reinterpret_cast<std::uint8_t*>(output);
  detail::ColumnTracker column{mod, in, mod.OfSigned(startColumn)};
  QuoteState quote = QuoteState::None;

  for (;;) {
    std::size_t run;
    // The state leaves None only when quoteAware is set. Scanned runs bypass NextQuoteState, so
    // the scanner has to stop at each byte that can change the state.
    if (quote != QuoteState::None) {
      run = Scanner::template CopyRun<Stops::InString>(in, out, table);
    } else if (quoteAware) {
      run = Scanner::template CopyRun<Stops::CompressQuotes>(in, out, table);
    } else {
      run = Scanner::template CopyRun<Stops::Compress>(in, out, table);
    }
    in += run;
    out += run;
    const std::uint8_t b = *in;
    if (b == 0) {
      break;
    }
    // Pairs are taken before the quote test because a second byte may equal a backslash, as in
    // Shift-JIS. A lead byte right before the NUL is copied as a single byte further down.
    if (table.lead[b] && in[1] != 0) {
      const std::size_t copied = detail::CopyDoubleByteWord(in, out, table, column);
      in += copied;
      out += copied;
      continue;
    }
    // Taken whole, since its middle bytes have bit 7 set and could pass for lead bytes.
    if (detail::IsEscapeAt(in)) {
      detail::CopyEscape(in, out, column);
      in += CharEscape::LENGTH;
      out += CharEscape::LENGTH;
      continue;
    }
    if (b == '\t' && quote != QuoteState::None) {
      // Tabs stay tabs in strings too, and end on a tab stop.
      *out++ = '\t';
      column.Set(++in, 0);
      continue;
    }
    if ((b == ' ' || b == '\t') && quote == QuoteState::None) {
      // A blank stretch outside strings, spaces and tabs, is handled here to its end.
      std::uint32_t at = column.At(in);
      for (;;) {
        if (*in == '\t') {
          *out++ = '\t';
          ++in;
          at = 0;
          continue;
        }
        if (*in != ' ') {
          break;
        }
        // At width 1 this is never true, so each space goes to the last-column case below.
        if (at < width - 1) {
          // The run becomes a tab only if it reaches the next stop; it has two spaces at least.
          const std::size_t toStop = width - at;
          // With width 8 at column 5, three spaces reach the stop and become one tab; two are
          // copied as they are, leaving column 7.
          const std::size_t k = detail::CountRun(in, ' ', toStop);
          if (k == toStop) {
            *out++ = '\t';
            at = 0;
          } else {
            for (std::size_t i = 0; i < k; ++i) {
              out[i] = ' ';
            }
            out += k;
            at += static_cast<std::uint32_t>(k);
          }
          in += k;
          continue;
        }
        // The last column before a stop: a tab only by the strict rule.
        if (strict) {
          // With width 4 at column 3, five spaces give two tabs: this one, then one for the four
          // that follow. Four spaces stay spaces, as only three follow.
          const std::size_t following = in[1] == '\t' ? 0 : detail::CountRun(in + 1, ' ', width);
          if (in[1] == '\t' || following == width) {
            *out++ = '\t';
            ++in;
            at = 0;
            continue;
          }
        }
        *out++ = ' ';
        ++in;
        // A space in column width - 1 lands on the stop, so the remainder wraps to 0.
        at = 0;
      }
      column.Set(in, at);
      continue;
    }
    *out++ = b;
    if (b == '\n') {
      // An unclosed quote therefore affects no line but its own.
      quote = QuoteState::None;
      column.Set(++in, 0);
      continue;
    }
    if (quoteAware) {
      // Reading in[1] stays inside the text because b is not NUL; at the end it is the NUL itself.
      quote = NextQuoteState(quote, b, in[1]);
    }
    ++in;
  }
  *out = 0;
  // The terminating NUL is not counted, as out was not moved past it.
  return static_cast<std::size_t>(out - reinterpret_cast<std::uint8_t*>(output));
}

}  // namespace

std::size_t CompressSpaces(const char* text, std::int32_t tabWidth, std::int32_t startColumn,
                           std::uint16_t codePage, LeadBytePredicate isLeadByte, bool quoteAware,
                           bool strict, char* output) noexcept {
  return Compress<detail::FastScanner>(text, tabWidth, startColumn, codePage, isLeadByte,
                                       quoteAware, strict, output);
}

std::size_t detail::CompressSpacesPortable(const char* text, std::int32_t tabWidth,
                                           std::int32_t startColumn, std::uint16_t codePage,
                                           LeadBytePredicate isLeadByte, bool quoteAware,
                                           bool strict, char* output) noexcept {
  return Compress<detail::PortableScanner>(text, tabWidth, startColumn, codePage, isLeadByte,
                                           quoteAware, strict, output);
}

}  // namespace kvfilter
