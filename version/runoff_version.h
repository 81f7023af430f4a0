// The version of this build of the tools, as the programs print it: the git
// description of the source tree when the programs were built, without the tag's
// leading "v" ("0.2.0", "0.2.0-3-g1a2b3c4", "0.2.0-dirty"); where no version tag is
// reachable, the project version with the commit ("0.2.0-g1a2b3c4"); without git,
// the project version alone ("0.2.0").
#pragma once

namespace runoff {

const char* RunoffVersion();

}  // namespace runoff
