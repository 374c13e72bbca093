// A minimal terminal for reading back what a run showed: it follows the
// output's text, line ends and the cursor control the program writes, on a
// screen that grows downwards without bound.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// The rows the output leaves on screen, trailing blanks dropped. Handles CR,
// LF, and CSI sequences for cursor up, down, right, absolute position and
// clearing to the end of the row; other CSI sequences show nothing.
std::vector<std::string> RenderScreen(std::string_view output);

}  // namespace testsupport
