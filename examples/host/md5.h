#pragma once

#include <string>

#include "vazurizor/common.h"

namespace host {

// "WxH md5", the MD5 being that of the visible rows of Y, then U, then V.
std::string checksum_line(const kcmn_picture& picture);

}  // namespace host
