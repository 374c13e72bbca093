// Reading the RDAP service registry's files from a directory.
#pragma once

#include <string>
#include <string_view>

#include "lookup/bootstrap.h"

namespace lookup {

// The file name of a registry file ("ipv4.json", "ipv6.json", "dns.json").
std::string_view BootstrapFileName(BootstrapFile file);

// Reads `dir` + "/" + the file's name into `bootstrap`. False with `reason`
// set when it is missing, too large or not a registry file.
bool LoadBootstrapFile(std::string_view dir, BootstrapFile file, Bootstrap& bootstrap,
                       std::string& reason);

}  // namespace lookup
