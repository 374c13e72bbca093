#include "lookup/brand_registrars.h"

#include <algorithm>

namespace lookup {
namespace {

// Each number as a registry's own record gives it; keep in step with
// examples/BRAND_REGISTRARS.
constexpr std::string_view kIds[] = {
    "292",  // MarkMonitor Inc.
    "299",  // CSC Corporate Domains, Inc.
    "470",  // Nom-iq Ltd. dba COM LAUDE
};

}  // namespace

std::span<const std::string_view> BrandRegistrarIds() { return kIds; }

bool IsBrandRegistrar(std::string_view iana_id) {
  return std::find(std::begin(kIds), std::end(kIds), iana_id) != std::end(kIds);
}

}  // namespace lookup
