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

using testing::FakeWindow;
using testing::TempDir;

std::vector<QualityItem> MarkedItems(const QualityMarks& marks) {
    std::vector<QualityItem> marked;
    for (std::size_t i = 0; i < kQualityItemCount; ++i) {
        if (marks.QualityMark(static_cast<QualityItem>(i))) {
            marked.push_back(static_cast<QualityItem>(i));
        }
    }
    return marked;
}

// Records every change and fails as soon as two marks are set at once.
class RecordingMarks : public QualityMarkFlags {
public:
    void SetQualityMark(QualityItem item, bool checked) override {
        QualityMarkFlags::SetQualityMark(item, checked);
        log.push_back({item, checked});
        EXPECT_LE(MarkedItems(*this).size(), 1u) << "after marking " << QualityItemName(item);
    }
    std::vector<std::pair<QualityItem, bool>> log;
};

class FakeQuery : public InputQuery {
public:
    std::optional<std::string> Ask(const std::string& caption, const std::string& prompt,
                                   const std::string& initial, int maxLength) override {
        asked = {caption, prompt, initial, std::to_string(maxLength)};
        return answer;
    }
    std::optional<std::string> answer;
    std::vector<std::string> asked;
};

// One start-up of the window: fresh marks, options loaded from the file, SetChecks.
struct Start {
    explicit Start(const std::string& iniPath) {
        LoadOptions(iniPath, window, options);
        presets.SetChecks();
    }
    FakeWindow window;
    TOptions options;
    RecordingMarks marks;
    QualityPresets presets{options, marks};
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
    EXPECT_EQ(MarkedItems(start.marks), std::vector{QualityItem::FastStandard});
}

TEST_F(PresetsTest, EveryChosenPresetIsMarkedAgainAfterARestart) {
    for (const PresetRow& row : kPresetRows) {
        SCOPED_TRACE(row.name);
        {
            Start running(path);
            running.presets.ChoosePreset(row.item);
            EXPECT_EQ(MarkedItems(running.marks), std::vector{row.item});
            EXPECT_EQ(running.options.Switches, row.stored);
            SaveOptions(path, running.window, running.options);
        }
        Start next(path);
        EXPECT_EQ(MarkedItems(next.marks), std::vector{row.item});
        EXPECT_EQ(next.options.Switches, row.stored);
    }
}

TEST_F(PresetsTest, StoredSwitchesMarkOnlyAnExactlyMatchingPreset) {
    struct MatchCase {
        std::string switches;
        std::optional<QualityItem> marked;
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
        TOptions options;
        options.Switches = c.switches;
        RecordingMarks marks;
        QualityPresets(options, marks).SetChecks();
        EXPECT_EQ(MarkedItems(marks),
                  c.marked ? std::vector{*c.marked} : std::vector<QualityItem>{});
        EXPECT_EQ(options.Switches, c.switches);  // kept as read, even when another text is stored
    }
}

TEST_F(PresetsTest, SetChecksOnlySetsMarks) {
    TOptions options;
    options.Switches = "--alt-preset 128";
    RecordingMarks marks;
    QualityPresets(options, marks).SetChecks();
    EXPECT_EQ(marks.log, (std::vector<std::pair<QualityItem, bool>>{{QualityItem::ABR128, true}}));
}

TEST_F(PresetsTest, ChoosingClearsEveryMarkInOrderThenMarksItsRow) {
    TOptions options;
    RecordingMarks marks;
    QualityPresets presets(options, marks);
    presets.ChoosePreset(QualityItem::ABR160);
    const std::vector<QualityItem> order = {
        QualityItem::Custom, QualityItem::Standard,     QualityItem::Extreme,
        QualityItem::Insane, QualityItem::FastStandard, QualityItem::FastExtreme,
        QualityItem::ABR128, QualityItem::ABR160,       QualityItem::ABR192,
        QualityItem::ABR256, QualityItem::ABR320,       QualityItem::CBR128,
        QualityItem::CBR160, QualityItem::CBR192,       QualityItem::CBR256,
        QualityItem::CBR320};
    std::vector<std::pair<QualityItem, bool>> expected;
    for (QualityItem item : order) {
        expected.push_back({item, false});
    }
    expected.push_back({QualityItem::ABR160, true});
    EXPECT_EQ(marks.log, expected);
    EXPECT_EQ(options.Switches, "--alt-preset 160");
}

TEST_F(PresetsTest, CustomEntryAsksWithThePresentSwitches) {
    Start start(path);
    FakeQuery query;
    start.presets.CustomEntry(query);
    EXPECT_EQ(query.asked, (std::vector<std::string>{"Enter Custom Switches", "Switches:",
                                                     "--alt-preset fast standard", "255"}));
}

TEST_F(PresetsTest, CancelledOrUnchangedCustomEntryChangesNothing) {
    for (const std::optional<std::string>& answer :
         {std::optional<std::string>(), std::optional<std::string>("--alt-preset extreme")}) {
        TOptions options;
        RecordingMarks marks;
        QualityPresets presets(options, marks);
        presets.ChoosePreset(QualityItem::Extreme);
        marks.log.clear();
        FakeQuery query;
        query.answer = answer;
        presets.CustomEntry(query);
        EXPECT_EQ(options.Switches, "--alt-preset extreme");
        EXPECT_TRUE(marks.log.empty());
        EXPECT_EQ(MarkedItems(marks), std::vector{QualityItem::Extreme});
    }
}

TEST_F(PresetsTest, CustomEntryOfAPresetsTextSetsTheCustomMarkUntilARestart) {
    {
        Start running(path);
        running.presets.ChoosePreset(QualityItem::Extreme);
        FakeQuery query;
        query.answer = "--alt-preset standard";
        running.presets.CustomEntry(query);
        EXPECT_EQ(running.options.Switches, "--alt-preset standard");
        EXPECT_EQ(MarkedItems(running.marks), std::vector{QualityItem::Custom});
        SaveOptions(path, running.window, running.options);
    }
    Start next(path);
    EXPECT_EQ(MarkedItems(next.marks), std::vector{QualityItem::Standard});
}

TEST_F(PresetsTest, EmptyCustomSwitchesAreTakenAsEntered) {
    TOptions options;
    RecordingMarks marks;
    QualityPresets presets(options, marks);
    FakeQuery query;
    query.answer = "";
    presets.CustomEntry(query);
    EXPECT_EQ(options.Switches, "");
    EXPECT_EQ(MarkedItems(marks), std::vector{QualityItem::Custom});
}

TEST_F(PresetsTest, ChoosingAPresetReplacesTheCustomMarkAndRechoosingKeepsIt) {
    TOptions options;
    RecordingMarks marks;
    QualityPresets presets(options, marks);
    FakeQuery query;
    query.answer = "-b 96";
    presets.CustomEntry(query);
    presets.ChoosePreset(QualityItem::CBR128);
    EXPECT_EQ(MarkedItems(marks), std::vector{QualityItem::CBR128});
    presets.ChoosePreset(QualityItem::CBR128);
    EXPECT_EQ(MarkedItems(marks), std::vector{QualityItem::CBR128});
    EXPECT_EQ(options.Switches, "--alt-preset cbr 128");
}

}  // namespace
}  // namespace quaddle
