// The programs' version, from the project's one version number.
#pragma once

namespace tokinoe {

// "5.9.27" and the like.
const char* Version();

}  // namespace tokinoe
