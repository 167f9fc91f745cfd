// The version-resource reader on arbitrary bytes taken as a PE image.

#include "FuzzSupport.h"

#include "engine/PeVersion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PeFileVersion v;
    (void)readPeFileVersion(data, size, v);
    return 0;
}
