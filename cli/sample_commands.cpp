// t test, F test and critical value table commands.

#include "cli/common.hpp"

namespace tallymere::cli {

void registerSampleCommands(CLI::App& /*app*/, std::ostream& /*out*/) {}

}  // namespace tallymere::cli
