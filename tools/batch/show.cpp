#include "tools/batch/show.h"

#include <cstdio>

int batchShow(int, char**) {
  std::fputs("stirpex-batch: show is not available yet\n", stderr);
  return 2;
}
