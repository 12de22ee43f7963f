// Text from outside the program (a screen's or monitor's name, an argument,
// an environment variable) as it may be printed on a terminal: nothing in
// it can move the cursor, recolour the terminal or start a line of its own.
#pragma once

#include <string>
#include <string_view>

// `text` with every control character written as an escape: \a \b \t \n \v
// \f \r and \e by name, the other C0 controls and DEL as \xNN, the C1
// controls, the line and paragraph separators and the bidirectional
// controls as \uNNNN, each byte that is not part of valid UTF-8 as \xNN, and
// the backslash itself as \\. All else, other UTF-8 included, stands as it
// is.
std::string PrintableText(std::string_view text);
