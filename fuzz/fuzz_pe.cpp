// The version-resource reader on arbitrary bytes taken as a PE image.

#include "FuzzSupport.h"

#include "platform/PeVersion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    Platform::PeFileVersion v;
    (void)Platform::ReadPeFileVersion(Data, Size, v);
    return 0;
}
