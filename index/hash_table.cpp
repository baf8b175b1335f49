#include "index/hash_table.h"
#include "index/bucket_format.h"
