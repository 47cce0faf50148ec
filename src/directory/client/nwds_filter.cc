#include "directory/client/nwds_filter.h"

#include <memory>
#include <string>
#include <utility>

#include "directory/client/client_handles.h"
#include "directory/client/client_session.h"
#include "directory/nwds.h"
#include "pc/code_page.h"

namespace larkspur {
namespace {

bool IsKnownToken(std::uint16_t token) {
  return token == FTOK_END || token == FTOK_OR || token == FTOK_AVAL || token == FTOK_EQ ||
         token == FTOK_ANAME;
}

}  // namespace

bool PatternOfNdsValue(std::string_view value, std::string* pattern) {
  pattern->clear();
  pattern->reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '\\') {
      if (++i == value.size()) return false;
      c = value[i];
      // The pattern escapes them as the name did, so a typed \* stays a star, not a wildcard.
      if (c == '*' || c == '\\') pattern->push_back('\\');
    }
    pattern->push_back(c);
  }
  return true;
}

NWDSCCODE DecodeFilter(const std::vector<RequestItem>& tokens, std::vector<ValueMatch>* matches) {
  matches->clear();
  if (tokens.empty()) return SUCCESSFUL;
  // The one shape the client evaluates: ANAME EQ AVAL, joined by OR, closed by END.
  std::size_t i = 0;
  auto is = [&](std::uint16_t token) {
    return i < tokens.size() && tokens[i].kind == RequestItem::Kind::FilterToken &&
           tokens[i].first == token;
  };
  while (true) {
    if (!is(FTOK_ANAME) || !tokens[i].hasText) return ERR_INVALID_FILTER;
    std::string attribute = tokens[i++].text;
    if (!is(FTOK_EQ)) return ERR_INVALID_FILTER;
    ++i;
    if (!is(FTOK_AVAL) || !tokens[i].hasText) return ERR_INVALID_FILTER;
    // The value is the object part of a name, so it is written with the name's escapes.
    std::string pattern;
    if (!PatternOfNdsValue(tokens[i++].text, &pattern)) return ERR_INVALID_FILTER;
    matches->push_back(ValueMatch{std::move(attribute), std::move(pattern)});
    if (is(FTOK_OR)) {
      ++i;
      continue;
    }
    if (is(FTOK_END) && i + 1 == tokens.size()) return SUCCESSFUL;
    return ERR_INVALID_FILTER;
  }
}

NWDSCCODE NWDSAllocFilter(Filter_Cursor_T** cursor) {
  if (cursor == nullptr) return ERR_NULL_POINTER;
  *cursor = TheClientHandles().NewCursor();
  return SUCCESSFUL;
}

NWDSCCODE NWDSAddFilterToken(Filter_Cursor_T* cursor, std::uint16_t token, const void* value,
                             std::uint32_t syntax) {
  if (cursor == nullptr) return ERR_NULL_POINTER;
  if (!TheClientHandles().IsLive(cursor)) return ERR_INVALID_HANDLE;
  if (!IsKnownToken(token)) return ERR_INVALID_FILTER;
  Filter_Cursor_T::Token entry;
  entry.token = token;
  entry.syntax = syntax;
  if (token == FTOK_ANAME || token == FTOK_AVAL) {
    if (value == nullptr) return ERR_NULL_POINTER;
    // The caller may reuse its text at once (the engine writes each found name over it).
    entry.value = Cp850ToUtf8(static_cast<const char*>(value));
    entry.callerValue = const_cast<void*>(value);
  }
  cursor->tokens.push_back(std::move(entry));
  return SUCCESSFUL;
}

NWDSCCODE NWDSPutFilter(NWDSContextHandle context, Buf_T* buf, Filter_Cursor_T* cursor,
                        void (*freeValue)(std::uint32_t syntax, void* value)) {
  if (cursor == nullptr) return ERR_NULL_POINTER;
  // The cursor is consumed whatever the outcome, as there is no other call that frees it.
  const std::unique_ptr<Filter_Cursor_T> owned = TheClientHandles().TakeCursor(cursor);
  if (owned == nullptr) return ERR_INVALID_HANDLE;
  if (freeValue != nullptr) {
    for (const Filter_Cursor_T::Token& entry : owned->tokens) {
      if (entry.callerValue != nullptr) freeValue(entry.syntax, entry.callerValue);
    }
  }
  if (FindClientContext(context) == nullptr) return ERR_BAD_CONTEXT;
  if (buf == nullptr) return ERR_NULL_POINTER;
  if (!IsLiveBuffer(buf)) return ERR_INVALID_HANDLE;
  if (buf->content != BufContent::Request || buf->operation != DSV_SEARCH_FILTER) {
    return ERR_BAD_VERB;
  }
  std::vector<RequestItem> items;
  for (const Filter_Cursor_T::Token& entry : owned->tokens) {
    RequestItem item;
    item.kind = RequestItem::Kind::FilterToken;
    item.first = entry.token;
    item.second = entry.syntax;
    item.hasText = entry.token == FTOK_ANAME || entry.token == FTOK_AVAL;
    item.text = entry.value;
    items.push_back(std::move(item));
  }
  std::vector<ValueMatch> matches;
  NWDSCCODE ccode = DecodeFilter(items, &matches);
  if (ccode != SUCCESSFUL) return ccode;
  StartRequest(buf, DSV_SEARCH_FILTER);
  for (const RequestItem& item : items) {
    if (!AppendRequestItem(buf, item)) {
      StartRequest(buf, DSV_SEARCH_FILTER);
      return ERR_BUFFER_FULL;
    }
  }
  return SUCCESSFUL;
}

}  // namespace larkspur
