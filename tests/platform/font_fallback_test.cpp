// The plane's face as fontconfig finds it, or missing: fontconfig is pointed at a private
// configuration before the first text, listing a folder with one face or an empty one.
// Fontconfig reads its configuration once a process, so each set-up runs as its own process:
//   font_fallback_test present  DejaVu Sans is the only face
//   font_fallback_test other    DejaVu Serif is the only face
//   font_fallback_test none     no face at all
#include "platform/core/FontRaster.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Every character the axes' labels are made of.
constexpr const char* LabelCharacters[] = {"0", "1", "2", "3", "4", "5", "6", "7",
                                           "8", "9", "-", "*", "+", ".", "e"};

const char* const PlaneFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const OtherFace = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

bool HasInk(const TTextMask& mask) {
    for (uint8_t ink : mask.Ink)
        if (ink) return true;
    return false;
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Draws the labels at the plane's and the panel's sizes and returns what went to stderr.
std::string DrawLabelsCapturingStderr() {
    testing::internal::CaptureStderr();
    for (int height : {10, -10, -11, -12, -15})
        for (const char* text : {"-12", "*10", "0"})
            TextMaskOf(TTextFont{"MS Sans Serif", height}, text);
    return testing::internal::GetCapturedStderr();
}

void ExpectEveryLabelCharacterInked() {
    for (int height : {10, -10, -11, -12, -15})
        for (const char* character : LabelCharacters) {
            const TTextMask mask = TextMaskOf(TTextFont{"MS Sans Serif", height}, character);
            EXPECT_GT(mask.Width, 0) << character << " at " << height;
            EXPECT_TRUE(HasInk(mask)) << character << " at " << height;
        }
}

// Found through fontconfig, the face draws as it does from its packaged place, silently.
TEST(PlaneFace, FoundThroughFontconfigDrawsTheSamePixelsSilently) {
    std::string said = DrawLabelsCapturingStderr();
    EXPECT_EQ(said, "");
    EXPECT_EQ(TextFaceFamily(TTextFont{"MS Sans Serif", 10}), "DejaVu Sans");
    const TTextMask mask = TextMaskOf(TTextFont{"MS Sans Serif", 10}, "-12");
    std::string picture;
    for (int y = 0; y < mask.Height; ++y) {
        for (int x = 0; x < mask.Width; ++x)
            picture += mask.Ink[static_cast<size_t>(y) * mask.Width + x] ? '#' : '.';
        picture += '\n';
    }
    EXPECT_EQ(picture, "...............\n"
                       ".....##....##..\n"
                       "......#...#..#.\n"
                       "......#......#.\n"
                       "......#.....#..\n"
                       ".##...#....#...\n"
                       "......#...#....\n"
                       ".....###..####.\n"
                       "...............\n"
                       "...............\n");
}

TEST(OtherFace, SaysOnceThatDejaVuSansIsMissingAndDrawsInTheOtherFace) {
    std::string said = DrawLabelsCapturingStderr();
    EXPECT_EQ(Occurrences(said, "DejaVu Sans"), 1u) << said;
    EXPECT_EQ(Occurrences(said, "fonts-dejavu-core"), 1u) << said;
    EXPECT_NE(said.find("DejaVu Serif"), std::string::npos) << said;
    EXPECT_EQ(TextFaceFamily(TTextFont{"MS Sans Serif", 10}), "DejaVu Serif");
    ExpectEveryLabelCharacterInked();
}

TEST(NoFace, SaysOnceAndDrawsTheLabelsInBuiltInDigits) {
    std::string said = DrawLabelsCapturingStderr();
    EXPECT_EQ(Occurrences(said, "fonts-dejavu-core"), 1u) << said;
    EXPECT_NE(said.find("built-in"), std::string::npos) << said;
    EXPECT_EQ(TextFaceFamily(TTextFont{"MS Sans Serif", 10}), "");
    ExpectEveryLabelCharacterInked();
    // The cell keeps the designed height, so the labels stand where they always did.
    EXPECT_EQ(TextCellHeight(TTextFont{"MS Sans Serif", 10}), 10);
    // Every digit its own picture: none is a box shared by all.
    TTextFont font{"MS Sans Serif", 10};
    for (int a = 0; a < 10; ++a)
        for (int b = a + 1; b < 10; ++b)
            EXPECT_NE(TextMaskOf(font, std::to_string(a)).Ink,
                      TextMaskOf(font, std::to_string(b)).Ink)
                << a << " and " << b;
}

// A private fontconfig configuration in a fresh folder: fonts/ holds the given face, if any.
fs::path WriteConfiguration(const char* face) {
    std::string pattern = (fs::temp_directory_path() / "font_fallback_XXXXXX").string();
    if (!mkdtemp(pattern.data())) return {};
    fs::path folder = pattern;
    fs::create_directories(folder / "fonts");
    if (face) fs::copy_file(face, folder / "fonts" / fs::path(face).filename());
    std::ofstream(folder / "fonts.conf")
        << "<?xml version=\"1.0\"?>\n"
        << "<fontconfig>\n"
        << "  <dir>" << (folder / "fonts").string() << "</dir>\n"
        << "  <cachedir>" << (folder / "cache").string() << "</cachedir>\n"
        << "</fontconfig>\n";
    return folder;
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    std::string setup = argc > 1 ? argv[1] : "";
    const char* face = setup == "present" ? PlaneFace : setup == "other" ? OtherFace : nullptr;
    if (setup != "present" && setup != "other" && setup != "none") {
        std::fprintf(stderr, "usage: font_fallback_test present|other|none\n");
        return 2;
    }
    if (face && !fs::exists(face)) {
        std::fprintf(stderr, "%s is missing (Debian package fonts-dejavu-core)\n", face);
        return 1;
    }
    fs::path folder = WriteConfiguration(face);
    if (folder.empty()) return 1;
    setenv("FONTCONFIG_FILE", (folder / "fonts.conf").c_str(), 1);
    testing::GTEST_FLAG(filter) = setup == "present" ? "PlaneFace.*"
                                  : setup == "other" ? "OtherFace.*"
                                                     : "NoFace.*";
    int result = RUN_ALL_TESTS();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return result;
}
