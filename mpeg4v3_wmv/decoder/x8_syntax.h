// The coded elements of an X8 picture. Each kind of element has several code tables, and the picture names the one that
// it uses just before the first such element.
#pragma once

#include "common/vlc.h"

namespace vzr::wmv {

class x8_syntax {
 public:
  static constexpr int root_bits = 7;
  using code_table = vlc_view<u8, root_bits>;

  // The kinds of DC and of AC event.
  enum class dc_kind { luma_alone, luma, chroma };
  enum class ac_kind { oblique, chroma, early, late };

  struct dc_element {
    int level;
    bool is_last;  // no AC events follow
  };

  struct ac_event {
    int run;
    int level;  // a magnitude
    bool is_last;
    bool negative;
  };

  x8_syntax(bit_reader& reader, int quantiser) : reader_(reader), fine_(quantiser < 13) {}

  // 0 to 11, the likeliest first.
  int read_orientation();
  dc_element read_dc(dc_kind kind);
  ac_event read_ac(ac_kind kind);

 private:
  int read_symbol(code_table& chosen, const code_table* choices, int choice_bits);

  bit_reader& reader_;
  bool fine_;
  code_table orientation_;
  code_table dc_[3];
  code_table ac_[4];
};

}  // namespace vzr::wmv
