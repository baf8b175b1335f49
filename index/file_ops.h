// Outcome of the running disk operation, shared by the reporting file
// operations (which clear it on failure) and the bucket store.
#pragma once

// 1 at the start of a disk operation, 2 after a replacement, 0 after any failed file step.
extern int gedhash_op_result;
