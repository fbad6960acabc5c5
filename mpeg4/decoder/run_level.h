// The three syntaxes of run-level codes: ordinary, reversible and short header.
#pragma once

#include "h263/run_level.h"

namespace vzr::mpeg4 {

// They differ only in their tables and in what follows the escape code.
struct tcoef_syntax {
  static constexpr int longest_token = 16;

  h263::token_view codes;
  h263::escaped_coef (*read_escape)(bit_reader& reader);
};

extern const tcoef_syntax intra_syntax, inter_syntax;
extern const tcoef_syntax reversible_intra_syntax, reversible_inter_syntax;
extern const tcoef_syntax short_header_syntax;

}  // namespace vzr::mpeg4
