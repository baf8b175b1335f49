// The disk side of a GedHashTable: its pairs as records in the buckets of the
// index file (bucket_format.h), reached through bucket_io.h. Lengths are
// already resolved (never 0) when these are called.
#pragma once

#include <cstddef>
#include <cstdint>

struct GedHashTable;

// 1 new key, 2 data replaced, 0 nothing stored.
int gedhash_disk_insert(GedHashTable* table, const void* key, uint16_t key_len, const void* data,
                        uint16_t data_len);
// As gedhash_find, on the index file.
void* gedhash_disk_find(GedHashTable* table, const void* key, uint16_t key_len, void* data,
                        uint16_t* data_len, int16_t* status, size_t data_size);
// 1 when the key was removed, 0 when it was not there or a file step failed.
int gedhash_disk_delete(GedHashTable* table, const void* key, uint16_t key_len);
// As gedhash_next, on the index file.
int gedhash_disk_next(GedHashTable* table, void* key, uint16_t* key_len, void* data,
                      uint16_t* data_len, size_t key_size, size_t data_size);
