// The batch companion: the engine without the screen.
#include "tools/batch/show.h"

int main(int argc, char** argv) { return argc > 1 ? batchShow(argc - 1, argv + 1) : 2; }
