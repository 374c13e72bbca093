/*
 * Replays terminal output onto a growing list of rows, in one pass that keeps a cursor as row and
 * column. Printed characters go through the cell lambda, which first pads the list and the row up
 * to the cursor. Cursor moves store nothing, so the cursor may stand outside the stored text. At
 * the end trailing blanks are cut.
 */
#include "support/screen.h"

#include <algorithm>
#include <cctype>

namespace testsupport {

std::vector<std::string> RenderScreen(std::string_view output) {
  std::vector<std::string> rows(1);
  size_t row = 0, column = 0;
  auto cell = [&]() -> std::string& {
    if (rows.size() <= row) rows.resize(row + 1);
    std::string& text = rows[row];
    if (text.size() <= column) text.resize(column + 1, ' ');
    return text;
  };
  for (size_t at = 0; at < output.size(); ++at) {
    char c = output[at];
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      // LF keeps the column: "ab\ncd" gives "ab" and "  cd".
      ++row;
    } else if (c == '\x1b' && at + 1 < output.size() && output[at + 1] == '[') {
      // Parameters, then the final byte.
      size_t end = at + 2;
      while (end < output.size() && (std::isdigit(static_cast<unsigned char>(output[end])) ||
                                     output[end] == ';' || output[end] == '?')) {
        ++end;
      }
      if (end >= output.size()) break;
      std::string_view params = output.substr(at + 2, end - at - 2);
      int first = 0, second = 0;
      size_t semicolon = params.find(';');
      for (char d : params.substr(0, semicolon))
        first = std::isdigit(d) ? first * 10 + (d - '0') : first;
      if (semicolon != std::string_view::npos) {
        for (char d : params.substr(semicolon + 1)) second = second * 10 + (d - '0');
      }
      // A missing or zero count means one step.
      int count = std::max(first, 1);
      switch (output[end]) {
        case 'A':
          row -= std::min(row, static_cast<size_t>(count));
          break;
        case 'B':
          row += static_cast<size_t>(count);
          break;
        case 'C':
          column += static_cast<size_t>(count);
          break;
        case 'H':
          // Positions count from 1: parameters 3;5 give row 2, column 4.
          row = static_cast<size_t>(std::max(first, 1) - 1);
          column = static_cast<size_t>(std::max(second, 1) - 1);
          break;
        case 'K':
          if (row < rows.size() && column < rows[row].size()) rows[row].resize(column);
          break;
        default:
          break;
      }
      at = end;
    } else {
      cell()[column] = c;
      ++column;
    }
  }
  // For a blank row the search gives npos, and npos + 1 wraps to 0, which empties it.
  for (std::string& text : rows) text.erase(text.find_last_not_of(' ') + 1);
  return rows;
}

}  // namespace testsupport
