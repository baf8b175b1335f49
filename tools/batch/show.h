// "stirpex-batch show FILE XREF [--grammar GRAMMAR]": a record rendered
// through the grammar onto a character grid, printed as text.
#pragma once

// Runs the show command; args are the words after "show". Returns the exit status.
int batchShow(int argc, char** argv);
