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

// The host in lower case and NUL-terminated in `name` (254 bytes), or false
// when it is no host name a registrable domain can be found for.
bool LowerHostName(std::string_view host, char* name, size_t& length) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (host.empty() || host.size() > 253 || !IsHostName(host)) return false;
  IpAddress address;
  if (ParseIpAddress(host, address)) return false;
  for (size_t i = 0; i < host.size(); ++i) name[i] = util::AsciiLower(host[i]);
  name[host.size()] = '\0';
  length = host.size();
  return true;
}

}  // namespace

bool IcannRegistrableDomain(std::string_view host, util::ShortText& domain) {
  domain.Clear();
  char name[254];
  size_t length = 0;
  const psl_ctx_t* list = List();
  if (list == nullptr || !LowerHostName(host, name, length)) return false;
  // The longest ICANN suffix decides; the registrable domain is it and the
  // label before it.
  size_t previous = std::string_view::npos;  // start of the label before `start`
  for (size_t start = 0; start < length;) {
    if (psl_is_public_suffix2(list, name + start, PSL_TYPE_ICANN | PSL_TYPE_NO_STAR_RULE)) {
      if (previous == std::string_view::npos) return false;
      domain.Set(std::string_view(name + previous, length - previous));
      return true;
    }
    size_t dot = std::string_view(name, length).find('.', start);
    if (dot == std::string_view::npos) break;
    previous = start;
    start = dot + 1;
  }
  return false;
}

bool IsIcannTopLevelDomain(std::string_view label) {
  const psl_ctx_t* list = List();
  if (list == nullptr || label.empty() || label.size() > 63) return false;
  char name[64];
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '.' || label[i] == '\0') return false;
    name[i] = label[i];
  }
  name[label.size()] = '\0';
  return psl_is_public_suffix2(list, name, PSL_TYPE_ICANN | PSL_TYPE_NO_STAR_RULE) != 0;
}

bool RegistrableDomain(std::string_view host, util::ShortText& domain) {
  domain.Clear();
  char name[254];
  size_t length = 0;
  const psl_ctx_t* list = List();
  if (list == nullptr || !LowerHostName(host, name, length)) return false;
  const char* registrable = psl_registrable_domain(list, name);
  if (registrable == nullptr) return false;
  domain.Set(registrable);
  return true;
}

}  // namespace analysis
