/*
 * Turns the JSON text of registry files into lists that pair an address prefix or a domain suffix
 * with a service URL, then scans those lists for the most specific match. ReadBootstrapFile parses
 * the text and hands it to ReadServices, which appends to the caller's lists, so several files can
 * be read one after another into the same object. The two lookups only read that object, and in
 * both of them a tie goes to the entry added first.
 */
#include "lookup/bootstrap.h"

#include <nlohmann/json.hpp>

#include "util/ascii.h"

namespace lookup {
namespace {

using nlohmann::json;

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = util::AsciiLower(c);
  return lower;
}

// The https URL of a service before an http one; empty when it has neither.
std::string ChooseBase(const json& urls) {
  // Holds the first http URL as a fallback: an https one returns at once, wherever it stands, so
  // the loop must end before this one may be used.
  std::string http;
  for (const json& url : urls) {
    if (!url.is_string()) continue;
    const std::string& text = url.get_ref<const std::string&>();
    std::string base = text.ends_with("/") ? text : text + "/";
    if (util::StartsWithNoCase(text, "https://")) return base;
    if (http.empty() && util::StartsWithNoCase(text, "http://")) http = base;
  }
  return http;
}

// `prefix` may already be overwritten when the result is false, so the result has to be tested
// first.
bool ReadPrefix(const std::string& text, BootstrapFile file, analysis::IpPrefix& prefix) {
  if (!analysis::ParseIpPrefix(text, prefix)) return false;
  // An IPv6 file never reaches into the IPv4 part, nor the reverse.
  return prefix.address.IsV4() == (file == BootstrapFile::kIpv4);
}

bool ReadServices(const json& root, BootstrapFile file, Bootstrap& bootstrap) {
  // The order of the tests matters: operator[] on a const json must not be given a key that is
  // absent.
  if (!root.is_object() || !root.contains("services") || !root["services"].is_array()) return false;
  // Collected apart from `bootstrap`, so an exception in the loop leaves the caller's lists as
  // they were.
  Bootstrap added;
  for (const json& service : root["services"]) {
    // A malformed service is skipped on its own and the others still count. Elements after the
    // second are ignored.
    if (!service.is_array() || service.size() < 2 || !service[0].is_array() ||
        !service[1].is_array()) {
      continue;
    }
    std::string base = ChooseBase(service[1]);
    if (base.empty()) continue;
    for (const json& entry : service[0]) {
      if (!entry.is_string()) continue;
      const std::string& text = entry.get_ref<const std::string&>();
      if (file == BootstrapFile::kDns) {
        // ".Com." becomes "com". A lone "." becomes the empty suffix, which ServiceForDomain
        // matches with every name.
        std::string suffix = LowerAscii(text);
        while (!suffix.empty() && suffix.back() == '.') suffix.pop_back();
        while (!suffix.empty() && suffix.front() == '.') suffix.erase(0, 1);
        added.domains.push_back({suffix, base});
      } else {
        analysis::IpPrefix prefix;
        if (ReadPrefix(text, file, prefix)) added.addresses.push_back({prefix, base});
      }
    }
  }
  bootstrap.addresses.insert(bootstrap.addresses.end(), added.addresses.begin(),
                             added.addresses.end());
  bootstrap.domains.insert(bootstrap.domains.end(), added.domains.begin(), added.domains.end());
  return true;
}

}  // namespace

bool ReadBootstrapFile(std::string_view text, BootstrapFile file, Bootstrap& bootstrap) {
  try {
    // With exceptions off, a syntax error gives a discarded value, which has to be tested before
    // `root` is used.
    json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
    return !root.is_discarded() && ReadServices(root, file, bootstrap);
  } catch (const std::exception&) {
    return false;  // a file the library refuses is not a registry
  }
}

std::string ServiceForAddress(const Bootstrap& bootstrap, const analysis::IpAddress& address,
                              analysis::IpPrefix* prefix) {
  const AddressService* best = nullptr;
  for (const AddressService& service : bootstrap.addresses) {
    if (!analysis::PrefixContains(service.prefix, address)) continue;
    // For an address inside both a /8 and a /16 the /16 wins, in whichever order they were read.
    if (best == nullptr || service.prefix.length > best->prefix.length) best = &service;
  }
  // Without a match `*prefix` keeps its old value, so a caller must look at the returned string
  // first.
  if (best != nullptr && prefix != nullptr) *prefix = best->prefix;
  return best == nullptr ? std::string() : best->base;
}

std::string ServiceForDomain(const Bootstrap& bootstrap, std::string_view domain) {
  std::string name = LowerAscii(domain);
  while (!name.empty() && name.back() == '.') name.pop_back();
  const DomainService* best = nullptr;
  for (const DomainService& service : bootstrap.domains) {
    const std::string& suffix = service.suffix;
    // The dot test stops a suffix from matching inside a label. With "co.uk", "shop.co.uk" has a
    // dot at 10 - 5 - 1 = 4 and matches, while "taco.uk" has an "a" at 7 - 5 - 1 = 1 and does not.
    // The size test before it keeps that index from wrapping below zero.
    bool matches = suffix.empty() || name == suffix ||
                   (name.size() > suffix.size() && name.ends_with(suffix) &&
                    name[name.size() - suffix.size() - 1] == '.');
    if (!matches) continue;
    if (best == nullptr || suffix.size() > best->suffix.size()) best = &service;
  }
  return best == nullptr ? std::string() : best->base;
}

}  // namespace lookup
