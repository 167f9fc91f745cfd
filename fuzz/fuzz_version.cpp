// The "?" version formatting: an arbitrary format applied to four numbers,
// then the "?" marks. A format either formats or raises
// EVersionFormatError; nothing else may happen.

#include "FuzzSupport.h"

#include "engine/BuildErrors.h"
#include "engine/VersionFormat.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Four 16-bit numbers first, as a version resource holds them; the rest
    // is the format.
    int numbers[4] = {1, 2, 3, 4};
    if (size >= 8) {
        for (int k = 0; k < 4; ++k)
            numbers[k] = int(uint16_t(data[2 * k] | data[2 * k + 1] << 8));
        data += 8;
        size -= 8;
    }
    const QString format = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QString text;
    try {
        text = formatVersionNumbers(format, numbers);
    } catch (const EVersionFormatError&) {
        text = format;
    }
    const QString marked = applyVersionMarks(text);
    if (marked.size() > text.size())
        qxfuzz::fail("the marks made the text longer");
    if (!text.contains(u'?') && marked != text)
        qxfuzz::fail("a text without marks changed");
    return 0;
}
