// The engine's temporary work files ("temptree", "tempsort", "out"): made
// beside a given file under its directory and extension, with six random
// characters before the extension, created exclusively, and tracked so that
// a fatal exit removes them.
#pragma once

#include <string>

// Creates the temporary file named like name beside path; its descriptor, and its
// absolute path in *created. "Error opening ..." (fatal) when it cannot be made.
int treeCreateTemp(const std::string& path, const char* name, std::string* created);
// Removes a temporary file made by treeCreateTemp and stops tracking it.
void treeRemoveTemp(const std::string& created);
