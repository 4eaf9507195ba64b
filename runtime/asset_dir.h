#pragma once

namespace bl::rt {

// The assets folder of the source tree this program was built from. Kept out of every other
// file's compile flags so objects built from different checkouts are the same.
const char* SourceAssetDir();

}  // namespace bl::rt
