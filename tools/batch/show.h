// "stirpex-batch show FILE XREF [--grammar GRAMMAR]": a record rendered
// through the grammar onto a character grid, printed as text.
#pragma once

namespace stirpex::batch {

// Runs the show command; args are the words after "show". Returns the exit status.
int batchShow(int argc, char** argv);

}  // namespace stirpex::batch
