// File operations of the index layer that report their failure through
// ged_error and mark the running disk operation failed; each returns the
// underlying call's result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Outcome of the running disk operation, shared by these operations (which clear
// it on failure) and the bucket store: 1 at the start of a disk operation, 2 after
// a replacement, 0 after any failed file step.
extern int gedhash_op_result;

// Names the handle's file in the messages of these operations (the index file), until closed.
void gedhash_name_handle(int handle, const std::string& path);
// What failed on the handle's file: "writing the index file GDHa1b2c3: No space left on device".
std::string gedhash_handle_failure(const char* verb, int handle, int err);

// open(2) of a handle (409 on -1).
int gedhash_open(const char* path, int access, int permissions);
// fopen(3) of a stream (410 on null, with the file and why).
FILE* gedhash_fopen(const char* path, const char* mode);
// read(2) (402 on -1).
long gedhash_read(int handle, void* buffer, size_t count);
// write(2) (408 on -1).
long gedhash_write(int handle, const void* buffer, size_t count);
// pread(2) at offset (402 on -1).
long gedhash_pread(int handle, void* buffer, size_t count, uint32_t offset);
// pwrite(2) at offset (408 on -1).
long gedhash_pwrite(int handle, const void* buffer, size_t count, uint32_t offset);
// lseek(2): 1, or -1 on failure (401).
int gedhash_seek(int handle, long offset, int origin);
// close(2) (416 on -1).
int gedhash_close_file(int handle);
