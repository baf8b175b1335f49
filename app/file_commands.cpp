#include "app/file_commands.h"

void runTreesCommand() {}
void runSplitGedCommand() {}
