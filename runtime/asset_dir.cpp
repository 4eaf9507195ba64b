#include "runtime/asset_dir.h"

namespace bl::rt {

const char* SourceAssetDir() { return BL_ASSET_DIR; }

}  // namespace bl::rt
