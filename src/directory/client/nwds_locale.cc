#include "directory/nwds.h"

#include "directory/client/client_session.h"

namespace larkspur {
namespace {

constexpr int kCountryId = 1;
constexpr int kCodePage = 850;

}  // namespace

NWLocaleConv* NWLlocaleconv(NWLocaleConv* record) {
  if (record == nullptr) return nullptr;
  record->countryId = kCountryId;
  record->codePage = kCodePage;
  return record;
}

NWDSCCODE NWInitUnicodeTables(int /*countryCode*/, int codePage) {
  if (LoadedClient() == nullptr) return ERR_CLIENT_NOT_LOADED;
  // The client converts names between UTF-8 and code page 850 only.
  if (codePage != kCodePage) return ERR_FATAL;
  return SUCCESSFUL;
}

NWDSCCODE NWFreeUnicodeTables() { return SUCCESSFUL; }

}  // namespace larkspur
