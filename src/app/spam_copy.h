// Everything the run does for one spam copy.
#pragma once

#include <string_view>

namespace app {

void ClearCopyState();
void ProcessSpamCopy(std::string_view path);

}  // namespace app
