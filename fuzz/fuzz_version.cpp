// The "?" version formatting: an arbitrary format applied to four numbers,
// then the "?" marks. A format either formats or raises
// EVersionFormatError; nothing else may happen.

#include "FuzzSupport.h"

#include "engine/BuildErrors.h"
#include "engine/VersionFormat.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    qxfuzz::InitOnce();
    // Four 16-bit numbers first, as a version resource holds them; the rest
    // is the format.
    int numbers[4] = {1, 2, 3, 4};
    if (Size >= 8) {
        for (int k = 0; k < 4; ++k)
            numbers[k] = int(uint16_t(Data[2 * k] | Data[2 * k + 1] << 8));
        Data += 8;
        Size -= 8;
    }
    const QString format = QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
    QString text;
    try {
        text = FormatVersionNumbers(format, numbers);
    } catch (const EVersionFormatError&) {
        text = format;
    }
    const QString marked = ApplyVersionMarks(text);
    if (marked.size() > text.size())
        qxfuzz::Fail("the marks made the text longer");
    if (!text.contains(u'?') && marked != text)
        qxfuzz::Fail("a text without marks changed");
    return 0;
}
