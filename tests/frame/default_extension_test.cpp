/*
 * Checks WithDefaultExtension against a table of chosen paths and extensions. The extension is
 * appended after a dot only when the file name lacks it, letter case is ignored, and dots in
 * folder names never count.
 */
#include "frame/default_extension.h"

#include <gtest/gtest.h>

using quarvel::WithDefaultExtension;

TEST(DefaultExtension, AppendsOnlyWhenTheNameLacksIt) {
    struct Case {
        const char* chosen;
        const char* extension;
        const char* written;
    };
    // A name with the extension as one of its dotted parts is kept, as trace.dat.txt shows for
    // dat. curve.flt.bak has no txt part, so .txt is added.
    const Case cases[] = {
        {"/home/u/trace.DAT", "dat", "/home/u/trace.DAT"},
        {"/home/u/trace", "dat", "/home/u/trace.dat"},
        {"/home/u/trace.dat.txt", "dat", "/home/u/trace.dat.txt"},
        // The folder's dot does not count.
        {"/home/u/my.data/trace", "dat", "/home/u/my.data/trace.dat"},
        {"/home/u/my.dat/trace", "dat", "/home/u/my.dat/trace.dat"},
        {"trace", "emf", "trace.emf"},
        {"/tmp/setup.Ini", "ini", "/tmp/setup.Ini"},
        {"/tmp/curve.flt.bak", "txt", "/tmp/curve.flt.bak.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithDefaultExtension(QString::fromUtf8(c.chosen), QString::fromLatin1(c.extension)),
                  QString::fromUtf8(c.written))
            << c.chosen;
}
