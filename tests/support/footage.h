// Made footage for the encoders' tests.
#pragma once

#include "host/picture.h"

namespace vzr::test {

// Picture `index` of a clip that has something for every mode: a still flat band, a texture that pans by fractions of
// a sample, sharp-edged tiles that move apart, and a patch of fresh noise.
host::packed_picture footage(int width, int height, int index);

}  // namespace vzr::test
