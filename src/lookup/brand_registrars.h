// The registrars that serve brand owners, by IANA Registrar ID: a domain
// held through one of them is a real organisation's, which a phish
// imitates, not the spammer's. examples/BRAND_REGISTRARS says what each is
// and where its number was seen.
#pragma once

#include <span>
#include <string_view>

namespace lookup {

// The IDs, as decimal digits.
std::span<const std::string_view> BrandRegistrarIds();

bool IsBrandRegistrar(std::string_view iana_id);

}  // namespace lookup
