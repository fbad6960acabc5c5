#include <vazurizor/common.h>

int main(void) { return kcmn_fcc2mt(KCMN_FOURCC('a', 'v', 'c', '1')) != KCMN_MT_H264; }
