// Row-by-column, paired and batch commands.

#include "cli/common.hpp"

namespace tallymere::cli {

void registerContingencyCommands(CLI::App& /*app*/, std::ostream& /*out*/) {}

}  // namespace tallymere::cli
