// An open C stream that closes itself: GedFileHandle f{std::fopen(path, "rb")};
#pragma once

#include <cstdio>
#include <memory>

namespace stirpex::core {

struct GedFileCloser {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};

using GedFileHandle = std::unique_ptr<std::FILE, GedFileCloser>;

}  // namespace stirpex::core
