#pragma once
// Text from files and other programs made safe to show in a dialog and to
// write to a log.

#include <string>
#include <string_view>

// `text` made safe to show and log when it may hold bytes read from a file:
// valid UTF-8 is kept, while each byte of a malformed sequence, of a control
// character (C0 but line feed and tab, DEL, C1) becomes "\xNN" (two upper-case
// hex digits). Printable output is returned unchanged, so applying it twice
// changes nothing.
std::string printableText(std::string_view text);
