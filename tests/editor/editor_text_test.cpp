#include <gtest/gtest.h>

#include "editor/editor_text.h"

namespace vm {
namespace {

TEST(EditorTextTest, ExportSizeEstimates) {
    struct Case {
        double longSide;
        double duration;
        bool gif;
        int fps;
        bool hevc;
        double bytes;
    } cases[] = {
        {1920, 30, false, 60, false, 41'990'400},  // 11,197,440 bit/s
        {1920, 30, false, 60, true, 30'000'000},   // raised to the 8 Mbit/s floor
        {1920, 0, false, 60, false, 0.1 * 11'197'440 / 8},
        {900, 10, true, 60, false, 10 * 455'625 * 18 * 0.08},  // GIF counts at most 18 fps
        {900, 10, true, 10, false, 10 * 455'625 * 10 * 0.08},
        {7680, 10, false, 60, false, 10 * 60e6 / 8},  // held at the 60 Mbit/s ceiling
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.longSide);
        EXPECT_NEAR(estimatedExportBytes(c.longSide, c.duration, c.gif, c.fps, c.hevc), c.bytes, 1);
    }
    EXPECT_EQ(byteString(41'990'400), "~42 MB");
    EXPECT_EQ(byteString(1e9), "~1.0 GB");
    EXPECT_EQ(byteString(999'400'000), "~999 MB");
    // Exact halves as the C library rounds them.
    EXPECT_EQ(byteString(500'000), "~0 MB");
    EXPECT_EQ(byteString(2'500'000), "~2 MB");
    EXPECT_EQ(byteString(1.25e9), "~1.2 GB");
}

TEST(EditorTextTest, AnExportNameWithoutItsFormatsExtensionGetsIt) {
    struct Case {
        const char* chosen;
        bool gif;
        const char* written;
    };
    const Case cases[] = {
        {"/v/Demo", false, "/v/Demo.mp4"},
        {"/v/Demo", true, "/v/Demo.gif"},
        {"/v/Demo.mp4", false, "/v/Demo.mp4"},
        {"/v/Demo.MP4", false, "/v/Demo.MP4"},
        {"/v/Demo.gif", false, "/v/Demo.gif.mp4"},
        {"/v/take 2025.03.01", true, "/v/take 2025.03.01.gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        EXPECT_EQ(exportTargetWithExtension(c.chosen, c.gif), std::filesystem::path(c.written));
    }
}

TEST(EditorTextTest, ExportFileNames) {
    EXPECT_EQ(exportFileName(std::string("Demo"), "2025-03-01 10.15.00", false),
              "Demo 2025-03-01 10.15.00.mp4");
    EXPECT_EQ(exportFileName(std::nullopt, "2025-03-01 10.15.00", true), "2025-03-01 10.15.00.gif");
    EXPECT_EQ(exportFileName(std::string("../a/b"), "f", false), "..-a-b f.mp4");
}

TEST(EditorTextTest, ExportFileNamesLeaveOutControlsAndFitTheFileNameLimit) {
    const std::string folder = "2025-03-01 10.15.00";
    struct Case {
        const char* name;
        std::string customName;
        QString start;  // how the proposal starts
    };
    const Case cases[] = {
        {"control characters", "A\tB\nC\x1b[31mD\x7f", "ABC[31mD "},
        {"direction overrides", "invoice\u202Egpj.exe\u202C\u2066x\u2069\u200F",
         "invoicegpj.exex "},
        // 255 bytes hold the folder name (19), ".mp4", a space and 231 bytes of the name.
        {"two-byte letters past the limit",
         [] {
             std::string s;
             for (int i = 0; i < 300; ++i)
                 s += "\u00E9";
             return s;
         }(),
         QString(115, QChar(0xE9)) + QLatin1Char(' ')},
        {"four-byte letters past the limit",
         [] {
             std::string s;
             for (int i = 0; i < 100; ++i)
                 s += "\U0001F600";
             return s;
         }(),
         [] {
             QString s;
             for (int i = 0; i < 231 / 4; ++i)
                 s += QString::fromUtf8("\U0001F600");
             return s + QLatin1Char(' ');
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString proposed = exportFileName(c.customName, folder, false);
        EXPECT_EQ(proposed, c.start + QString::fromStdString(folder) + ".mp4");
        EXPECT_LE(proposed.toUtf8().size(), 255);
    }
    EXPECT_EQ(exportFileName(std::string(300, 'x'), std::string(300, 'y'), true),
              QString(251, QLatin1Char('y')) + ".gif")
        << "no room for the custom name: the folder name is cut";
}

}  // namespace
}  // namespace vm
