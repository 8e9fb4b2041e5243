#include "base/format.h"
#include "base/product.h"

int main() { fmt::print("{} {}\n", quovix::kProductName, quovix::kVersion); }
