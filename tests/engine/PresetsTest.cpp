#include "Presets.h"

#include "Settings.h"
#include "SettingsFixtures.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quaddle {
namespace {

using testing::Load;
using testing::TempDir;

// One start-up of the window: options loaded from the file, then the mark SetChecks gives.
struct Start {
    explicit Start(const std::string& iniPath) {
        Load(iniPath, window, options);
        mark = SetChecks(options.Switches);
    }
    // What the menu shows after an operation: its mark, or the one it had.
    void Show(const QualityMark& shown) {
        if (shown) {
            mark = shown;
        }
    }
    TWindowPlace window;
    TOptions options;
    QualityMark mark;
};

class PresetsTest : public ::testing::Test {
protected:
    TempDir dir;
    const std::string path = dir.File("Quaddle.ini");
};

TEST(PresetTableTest, RecognisedTextsAreUniqueAndIncludeTheStoredText) {
    std::set<std::string_view> seen;
    for (const PresetRow& row : kPresetRows) {
        EXPECT_EQ(row.Recognised().front(), row.stored) << row.name;
        for (std::string_view text : row.Recognised()) {
            EXPECT_TRUE(seen.insert(text).second) << text;
        }
    }
    EXPECT_EQ(seen.size(), 20u);
}

TEST_F(PresetsTest, WithoutAFileFastStandardIsTheOnlyMark) {
    Start start(path);
    EXPECT_EQ(start.mark, QualityItem::FastStandard);
}

TEST_F(PresetsTest, EveryChosenPresetIsMarkedAgainAfterARestart) {
    for (const PresetRow& row : kPresetRows) {
        SCOPED_TRACE(row.name);
        {
            Start running(path);
            running.Show(ChoosePreset(running.options, row.item));
            EXPECT_EQ(running.mark, row.item);
            EXPECT_EQ(running.options.Switches, row.stored);
            SaveOptions(path, running.window, running.options);
        }
        Start next(path);
        EXPECT_EQ(next.mark, row.item);
        EXPECT_EQ(next.options.Switches, row.stored);
    }
}

TEST_F(PresetsTest, StoredSwitchesMarkOnlyAnExactlyMatchingPreset) {
    struct MatchCase {
        std::string switches;
        QualityMark marked;
    };
    const MatchCase cases[] = {
        {"--alt-preset abr 192", QualityItem::ABR192},
        {"--alt-preset 192", QualityItem::ABR192},
        {"--alt-preset cbr 320", QualityItem::CBR320},
        {"--alt-preset Standard", std::nullopt},
        {"--alt-preset standard ", std::nullopt},
        {" --alt-preset standard", std::nullopt},
        {"--alt-preset  standard", std::nullopt},
        {"--alt-preset cbr 192 ", std::nullopt},
        {"", std::nullopt},
        {"-V 2", std::nullopt},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.switches);
        EXPECT_EQ(SetChecks(c.switches), c.marked);
    }
}

TEST_F(PresetsTest, ChoosingStoresTheRowsSwitchesAndGivesItsMark) {
    TOptions options;
    EXPECT_EQ(ChoosePreset(options, QualityItem::ABR160), QualityItem::ABR160);
    EXPECT_EQ(options.Switches, "--alt-preset 160");
    // Custom is no preset: nothing changes.
    EXPECT_EQ(ChoosePreset(options, QualityItem::Custom), std::nullopt);
    EXPECT_EQ(options.Switches, "--alt-preset 160");
}

TEST_F(PresetsTest, CustomEntryAsksWithThePresentSwitches) {
    Start start(path);
    const CustomQuery query = CustomEntryQuery(start.options);
    EXPECT_EQ(query.caption, "Enter Custom Switches");
    EXPECT_EQ(query.prompt, "Switches:");
    EXPECT_EQ(query.initial, "--alt-preset fast standard");
    EXPECT_EQ(query.maxLength, 255);
}

TEST_F(PresetsTest, CancelledOrUnchangedCustomEntryChangesNothing) {
    for (const std::optional<std::string>& answer :
         {std::optional<std::string>(), std::optional<std::string>("--alt-preset extreme")}) {
        TOptions options;
        ChoosePreset(options, QualityItem::Extreme);
        EXPECT_EQ(CustomEntry(options, answer), std::nullopt);
        EXPECT_EQ(options.Switches, "--alt-preset extreme");
    }
}

TEST_F(PresetsTest, CustomEntryOfAPresetsTextSetsTheCustomMarkUntilARestart) {
    {
        Start running(path);
        running.Show(ChoosePreset(running.options, QualityItem::Extreme));
        running.Show(CustomEntry(running.options, "--alt-preset standard"));
        EXPECT_EQ(running.options.Switches, "--alt-preset standard");
        EXPECT_EQ(running.mark, QualityItem::Custom);
        SaveOptions(path, running.window, running.options);
    }
    Start next(path);
    EXPECT_EQ(next.mark, QualityItem::Standard);
}

TEST_F(PresetsTest, EmptyCustomSwitchesAreTakenAsEntered) {
    TOptions options;
    EXPECT_EQ(CustomEntry(options, ""), QualityItem::Custom);
    EXPECT_EQ(options.Switches, "");
}

TEST_F(PresetsTest, ChoosingAPresetReplacesTheCustomMarkAndRechoosingKeepsIt) {
    Start running(path);
    running.Show(CustomEntry(running.options, "-b 96"));
    running.Show(ChoosePreset(running.options, QualityItem::CBR128));
    EXPECT_EQ(running.mark, QualityItem::CBR128);
    running.Show(ChoosePreset(running.options, QualityItem::CBR128));
    EXPECT_EQ(running.mark, QualityItem::CBR128);
    EXPECT_EQ(running.options.Switches, "--alt-preset cbr 128");
}

}  // namespace
}  // namespace quaddle
