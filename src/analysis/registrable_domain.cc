#include "analysis/registrable_domain.h"

#include <libpsl.h>

#include "analysis/excluded_names.h"
#include "analysis/ip_address.h"
#include "util/ascii.h"

namespace analysis {
namespace {

const psl_ctx_t* List() {
  static const psl_ctx_t* list = [] {
    const psl_ctx_t* latest = psl_latest(nullptr);
    return latest != nullptr ? latest : psl_builtin();
  }();
  return list;
}

}  // namespace

bool RegistrableDomain(std::string_view host, util::ShortText& domain) {
  domain.Clear();
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (host.empty() || host.size() > 253 || !IsHostName(host)) return false;
  IpAddress address;
  if (ParseIpAddress(host, address)) return false;
  const psl_ctx_t* list = List();
  if (list == nullptr) return false;
  char name[254];
  for (size_t i = 0; i < host.size(); ++i) name[i] = util::AsciiLower(host[i]);
  name[host.size()] = '\0';
  const char* registrable = psl_registrable_domain(list, name);
  if (registrable == nullptr) return false;
  domain.Set(registrable);
  return true;
}

}  // namespace analysis
