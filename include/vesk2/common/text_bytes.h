#pragma once

namespace vesk2 {

// The ASCII control characters: the bytes below 0x20, and DEL.
inline bool is_ascii_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// White space inside a line, which LF ends: blank, tab, vertical tab, form
// feed and CR.
inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// White space with line ends, as std::isspace finds it in the C locale.
inline bool is_space_or_line_end(char c) { return is_space(c) || c == '\n'; }

// A byte that has no place in a line of a text file, such as a list or a
// PHYLIP alignment: a control character that is not white space.
inline bool is_control_byte(unsigned char c) { return is_ascii_control(c) && !is_space(static_cast<char>(c)); }

// A byte that never occurs in a FASTA file made as text: a control character
// other than tab, LF and CR.
inline bool is_binary_byte(unsigned char c) { return is_ascii_control(c) && c != '\t' && c != '\n' && c != '\r'; }

}  // namespace vesk2
